// The page's worker: holds the WebAssembly module (createMutfreq, defined before this script in the
// same worker source) and runs command lines on it, one at a time, so that the page stays
// responsive. A request is {id, files: [{name, text} or {name, bytes}], runs: [{args, outputs}]}:
// the files are put into /in (the working folder), each run is `mutfreq ARGS` through the
// module's main, and every output path a run names is read back after it. Replies: {id, type: 'progress', ...} during the
// first run, {id, type: 'run', index, code, stderr, outputs} after each run, {id, type: 'done'}.
'use strict';

let module = null;
let current = null; // the request being served: where progress and messages go
let inputs = []; // the request's files as written: {bytes, digest}, for the module's SHA-256

// The SHA-256 of bytes in hexadecimal, by the browser's Web Crypto.
async function sha256Hex(bytes) {
  if (!crypto.subtle) {
    throw new Error('this browser offers no SHA-256 here (Web Crypto needs the page opened from a ' +
                    'file or over https)');
  }
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The digest of the input file whose bytes are exactly `bytes` (a view of the module's memory),
// or null.
function inputDigest(bytes) {
  for (const input of inputs) {
    if (input.bytes.length === bytes.length && input.bytes.every((b, i) => b === bytes[i])) {
      return input.digest;
    }
  }
  return null;
}

async function loadModule() {
  module = await createMutfreq({
    thisProgram: 'mutfreq', // argv[0], which the report's footer shows
    print: (line) => { if (current) current.stdout.push(line); },
    printErr: (line) => { if (current) current.stderr.push(line); },
    inputDigest,
    onProgress: (label, finished, total, unit) => {
      if (current && current.reportProgress) {
        postMessage({ id: current.id, type: 'progress', label, finished, total, unit });
      }
    },
  });
  module.FS.mkdir('/in');
  module.FS.mkdir('/out');
}

function emptyFolder(path) {
  for (const name of module.FS.readdir(path)) {
    if (name !== '.' && name !== '..') module.FS.unlink(path + '/' + name);
  }
}

function runOne(request, run, index) {
  current = { id: request.id, stdout: [], stderr: [], reportProgress: index === 0 };
  emptyFolder('/out');
  let code;
  try {
    code = module.callMain(run.args);
  } catch (error) {
    // The module cannot be trusted after an abort: the next request gets a fresh one.
    module = null;
    current.stderr.push('mutfreq: internal error: ' + error);
    code = 70;
  }
  const outputs = {};
  if (module) {
    for (const path of run.outputs) {
      try {
        outputs[path] = module.FS.readFile(path, { encoding: 'utf8' });
      } catch (error) {
        // Not written: the run failed, and its messages say why.
      }
    }
  }
  const reply = { id: request.id, type: 'run', index, code, stdout: current.stdout.join('\n'),
                  stderr: current.stderr.join('\n'), outputs };
  current = null;
  return reply;
}

onmessage = async (event) => {
  const request = event.data;
  try {
    if (!module) await loadModule();
    emptyFolder('/in');
    // The files as UTF-8 bytes, hashed before any run: the module reads these very bytes.
    inputs = [];
    for (const file of request.files) {
      // A trace file comes as its bytes; a table as text, written as UTF-8.
      const bytes = file.bytes ? file.bytes : new TextEncoder().encode(file.text);
      module.FS.writeFile('/in/' + file.name, bytes);
      inputs.push({ bytes, digest: await sha256Hex(bytes) });
    }
    module.FS.chdir('/in');
    for (let index = 0; index < request.runs.length; ++index) {
      const reply = runOne(request, request.runs[index], index);
      postMessage(reply);
      if (reply.code !== 0 || !module) break;
    }
  } catch (error) {
    postMessage({ id: request.id, type: 'run', index: 0, code: 70, stdout: '',
                  stderr: 'mutfreq: internal error: ' + error, outputs: {} });
  }
  postMessage({ id: request.id, type: 'done' });
};
