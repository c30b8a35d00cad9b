# Writes a page with the stylesheets and scripts it names from INLINE (a
# comma-separated list of file names) put into its text, each taken from the
# first of FOLDERS (comma-separated) that has it: no request for them, and
# the page's script runs as soon as the page is read.
#
# usage: cmake -DPAGE=in.html -DOUTPUT=out.html -DINLINE=a.css,b.js
#              -DFOLDERS=dir1,dir2 -P inline_page.cmake
file(READ ${PAGE} text)
string(REPLACE "," ";" names "${INLINE}")
string(REPLACE "," ";" folders "${FOLDERS}")
foreach(name ${names})
  set(found "")
  foreach(folder ${folders})
    if(NOT found AND EXISTS ${folder}/${name})
      set(found ${folder}/${name})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${name} is in none of ${FOLDERS}")
  endif()
  file(READ ${found} content)
  if(name MATCHES "\\.css$")
    set(tag "<link rel=\"stylesheet\" href=\"${name}\">")
    set(element "style")
  else()
    set(tag "<script src=\"${name}\"></script>")
    set(element "script")
  endif()
  # Text that would end the element early cannot go in.
  string(TOLOWER "${content}" lower)
  string(FIND "${lower}" "</${element}" end)
  string(FIND "${text}" "${tag}" at)
  if(NOT end EQUAL -1 OR at EQUAL -1)
    message(FATAL_ERROR "${name} cannot be put into ${PAGE}")
  endif()
  string(REPLACE "${tag}" "<${element}>\n${content}</${element}>" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
