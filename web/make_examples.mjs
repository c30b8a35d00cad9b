// Writes the playground's menu of sources as JSON: every file given, by
// group, as {group, name, source}, in the order given.
//
// usage: node make_examples.mjs OUTPUT --group NAME FILE... [--group NAME FILE...]
import fs from 'node:fs';
import path from 'node:path';

const [output, ...rest] = process.argv.slice(2);
const examples = [];
let group = null;
for (let i = 0; i < rest.length; ++i) {
  if (rest[i] === '--group') {
    group = rest[++i];
  } else {
    if (group === null) throw new Error('a file before any --group');
    examples.push({group, name: path.basename(rest[i]), source: fs.readFileSync(rest[i], 'utf8')});
  }
}
fs.writeFileSync(output, JSON.stringify(examples, null, 1) + '\n');
