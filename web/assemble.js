// Assembles the page: node assemble.js SOURCE_DIR MODULE_JS VERSION OUTPUT_HTML
// page.html holds placeholders for the style, the page's script, the worker's source (the module
// of emscripten, its WebAssembly inlined, followed by worker.js) and the hashes of the scripts for
// the Content-Security-Policy, which allows inline scripts only by their SHA-256.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const [sourceDir, moduleFile, version, output] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(sourceDir, name), 'utf8');

const workerSource = fs.readFileSync(moduleFile, 'utf8') + '\n' + read('worker.js');
const pageScript = read('page.js');
for (const [name, text] of [['worker', workerSource], ['page', pageScript]]) {
  // Inside a <script> element these would end it or change how it is read.
  if (/<\/script|<!--/i.test(text)) {
    console.error(`assemble.js: the ${name} script holds </script or <!--`);
    process.exit(1);
  }
}
const hash = (text) => "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";

// The worker's source is a script element of an unknown type, which the browser keeps as text;
// the page makes a Blob of it and starts the worker from its blob: URL.
const html = read('page.html')
  .replace('@STYLE@', () => read('page.css'))
  .replace('@SCRIPT_HASH@', () => hash(pageScript))
  .replace('@PAGE_SCRIPT@', () => pageScript)
  .replace('@WORKER_SOURCE@', () => workerSource)
  .replace(/@VERSION@/g, () => version);
fs.writeFileSync(output, html);
