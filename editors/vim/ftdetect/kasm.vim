" KPS assembly sources of DOS Keplets.
autocmd BufNewFile,BufRead *.kasm setfiletype kasm
