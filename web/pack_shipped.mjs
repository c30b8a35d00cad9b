// Packs the shipped folder for the page: its files' bytes one after another
// into DATA_FILE, and a script (SCRIPT_FILE) that names each file's place in
// them and every folder, so that the page can lay them straight into its
// folder as they arrive.
//
// usage: node pack_shipped.mjs FOLDER DATA_FILE SCRIPT_FILE
import fs from 'node:fs';
import path from 'node:path';

const [folder, dataFile, scriptFile] = process.argv.slice(2);
if (!folder || !dataFile || !scriptFile) {
  console.error('usage: node pack_shipped.mjs FOLDER DATA_FILE SCRIPT_FILE');
  process.exit(2);
}
const folders = [];
const files = [];
const chunks = [];
let size = 0;
// Folders before what they hold, each in name order, so that every build
// packs the same files the same way.
function walk(relative) {
  const names = fs.readdirSync(path.join(folder, relative)).sort();
  for (const name of names) {
    const child = relative ? relative + '/' + name : name;
    const stat = fs.statSync(path.join(folder, child));
    if (stat.isDirectory()) {
      folders.push(child);
      walk(child);
    } else if (stat.isFile()) {
      const bytes = fs.readFileSync(path.join(folder, child));
      files.push([child, size, size + bytes.length]);
      chunks.push(bytes);
      size += bytes.length;
    }
  }
}
walk('');
fs.writeFileSync(dataFile, Buffer.concat(chunks));
fs.writeFileSync(scriptFile, `// The shipped folder in keplets.data (made by pack_shipped.mjs): its folders,
// and each file's path with its first and end byte there.
'use strict';
window.kepletsShipped = ${JSON.stringify({folders, files})};
`);
