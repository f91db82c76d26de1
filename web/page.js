// The page: gathers the files and the options, hands command lines to the worker (which runs the
// command line's own code compiled to WebAssembly), and shows what comes back. No rule of the
// analysis lives here: the arguments are those of `mutfreq analyse` and `mutfreq plan`, and every
// message, figure and report is the command line's.
'use strict';

const $ = (id) => document.getElementById(id);

// ---- The worker, started from the source held in the page --------------------------------------
const worker = new Worker(URL.createObjectURL(
  new Blob([$('worker-source').textContent], { type: 'text/javascript' })));
let nextRequest = 1;
const handlers = new Map();
worker.onmessage = (event) => {
  const handler = handlers.get(event.data.id);
  if (handler) handler(event.data);
};

// Sends {files, runs} to the worker; onMessage gets its progress and run replies.
function send(files, runs, onMessage) {
  const id = nextRequest++;
  handlers.set(id, (message) => {
    if (message.type === 'done') handlers.delete(id);
    onMessage(message);
  });
  worker.postMessage({ id, files, runs });
}

// ---- Small helpers ------------------------------------------------------------------------------
function words(text) {
  return text.trim() === '' ? [] : text.trim().split(/\s+/);
}

function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function showLines(box, list, text) {
  list.replaceChildren();
  for (const line of text.split('\n').filter((l) => l !== '')) {
    const item = document.createElement('li');
    item.textContent = line;
    list.append(item);
  }
  box.hidden = list.children.length === 0;
}

function showProgress(bar, status, message) {
  bar.hidden = false;
  bar.max = Math.max(message.total, 1);
  bar.value = message.finished;
  status.textContent = `${message.label} ${message.finished}/${message.total} ${message.unit}`;
}

// ---- Tabs: click, or the arrow keys on the tab list ---------------------------------------------
const tabs = [$('tab-analyse'), $('tab-plan')];
function selectTab(tab) {
  for (const other of tabs) {
    const selected = other === tab;
    other.setAttribute('aria-selected', String(selected));
    other.tabIndex = selected ? 0 : -1;
    $(other.getAttribute('aria-controls')).hidden = !selected;
  }
  tab.focus();
}
for (const tab of tabs) {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', (event) => {
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (step) {
      selectTab(tabs[(tabs.indexOf(tab) + step + tabs.length) % tabs.length]);
      event.preventDefault();
    }
  });
}

// ---- Analyse ------------------------------------------------------------------------------------
// name -> {text} or, for a trace file (.fsa, .hid: told by its ABIF signature, as the command line
// tells it), {bytes}; in the order added.
const files = new Map();

function fileArgument(name) {
  // A name that starts with '-' would read as an option (or, alone, as standard input).
  return name.startsWith('-') ? './' + name : name;
}

function renderFiles(refused = new Set()) {
  // The sample sheet is chosen among the files.
  const sheet = $('samples');
  const chosen = sheet.value;
  while (sheet.options.length > 1) sheet.remove(1);
  for (const name of files.keys()) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name;
    sheet.append(option);
  }
  sheet.value = files.has(chosen) ? chosen : '';
  const list = $('file-list');
  list.replaceChildren();
  for (const name of files.keys()) {
    const item = document.createElement('li');
    const label = document.createElement('span');
    label.textContent = name;
    item.append(label);
    if (refused.has(name)) item.classList.add('refused');
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.setAttribute('aria-label', 'Remove ' + name);
    remove.addEventListener('click', () => { files.delete(name); renderFiles(); });
    item.append(remove);
    list.append(item);
  }
}

// The ABIF signature that starts every trace file.
const ABIF = [0x41, 0x42, 0x49, 0x46];

async function addFiles(fileList) {
  for (const file of fileList) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const trace = bytes.length >= 4 && ABIF.every((b, i) => bytes[i] === b);
    files.set(file.name, trace ? { bytes } : { text: await file.text() });
  }
  renderFiles();
}

$('files').addEventListener('change', async (event) => {
  await addFiles(event.target.files);
  event.target.value = '';
});
const drop = $('drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  addFiles(event.dataTransfer.files);
});

let analysis = null; // outputs of the last analysis: name -> text

$('analyse').addEventListener('click', () => {
  const inputs = [...files].map(([name, content]) => ({ name, ...content }));
  const pasted = $('pasted').value;
  const status = $('analyse-status');
  const bar = $('analyse-progress');
  if (pasted.trim() !== '') {
    if (files.has('pasted.txt')) {
      status.textContent = 'A file is called pasted.txt already: remove it or clear the pasted table.';
      return;
    }
    inputs.push({ name: 'pasted.txt', text: pasted });
  }
  if (inputs.length === 0) {
    status.textContent = 'Add a file or paste a table first.';
    return;
  }
  const common = ['analyse', '--seed', $('seed').value.trim(), '--replicates',
                  $('replicates').value.trim(), '--level', $('level').value.trim(),
                  '--delimiter', $('delimiter').value];
  // With a sample sheet the other files are peak tables, counted first.
  const sheet = $('samples').value;
  if (sheet !== '') common.push('--samples', fileArgument(sheet));
  for (const [option, id] of [['--marker', 'marker'], ['--repeat-unit', 'repeat-unit']]) {
    const value = $(id).value.trim();
    if (value !== '') common.push(option, value);
  }
  common.push(...words($('analyse-extra').value));
  const names = inputs.filter((input) => input.name !== sheet).map((input) => fileArgument(input.name));
  // One run writes the report and every download: --output FORMAT:FILE for each format.
  const outputs = ['/out/results.json', '/out/results.tsv', '/out/results.csv'];
  const runs = [
    { args: [...common, ...outputs.flatMap((path) => ['--output', path.split('.').pop() + ':' + path]),
             '--report', '/out/report.html', ...names],
      outputs: [...outputs, '/out/report.html'] },
  ];
  $('analyse').disabled = true;
  $('results').hidden = true;
  $('download-tsv').disabled = true;
  $('download-csv').disabled = true;
  showLines($('errors'), $('error-list'), '');
  showLines($('notes'), $('notes'), '');
  renderFiles();
  status.textContent = 'Starting…';
  const started = performance.now();
  analysis = {};
  send(inputs, runs, (message) => {
    if (message.type === 'progress') {
      showProgress(bar, status, message);
    } else if (message.type === 'run') {
      Object.assign(analysis, message.outputs);
      if (message.code !== 0) {
        bar.hidden = true;
        status.textContent = 'Nothing was analysed.';
        showLines($('errors'), $('error-list'), message.stderr);
        // The files named at the start of a message are marked in the list.
        const refused = new Set();
        for (const line of message.stderr.split('\n')) {
          for (const name of files.keys()) {
            if (line.startsWith(fileArgument(name) + ':')) refused.add(name);
          }
        }
        renderFiles(refused);
      } else if (message.index === 0) {
        const seconds = (performance.now() - started) / 1000;
        bar.hidden = true;
        status.textContent = `Analysed in ${seconds.toFixed(2)} s.`;
        status.dataset.seconds = String(seconds);
        // Notes on standard error (what the counting of peak tables left out, for one).
        showLines($('notes'), $('notes'), message.stderr);
        $('report').srcdoc = analysis['/out/report.html'];
        $('results').hidden = false;
        $('download-tsv').disabled = false;
        $('download-csv').disabled = false;
      }
    } else if (message.type === 'done') {
      $('analyse').disabled = false;
    }
  });
});

$('report').addEventListener('load', () => {
  const frame = $('report');
  const document = frame.contentDocument;
  if (document && document.documentElement) {
    frame.style.height = document.documentElement.scrollHeight + 20 + 'px';
  }
});
$('download-report').addEventListener('click', () =>
  download('mutfreq-report.html', analysis['/out/report.html'], 'text/html'));
$('download-tsv').addEventListener('click', () =>
  download('mutfreq-results.tsv', analysis['/out/results.tsv'], 'text/tab-separated-values'));
$('download-csv').addEventListener('click', () =>
  download('mutfreq-results.csv', analysis['/out/results.csv'], 'text/csv'));
$('download-json').addEventListener('click', () =>
  download('mutfreq-results.json', analysis['/out/results.json'], 'application/json'));

// ---- Plan ---------------------------------------------------------------------------------------
let plan = null;

$('plan').addEventListener('click', () => {
  const args = ['plan'];
  for (const run of words($('plan-runs').value)) args.push('--run', run);
  const rates = words($('plan-rates').value);
  if (rates.length > 0) args.push('--progenitor-rate', ...rates);
  const optional = [['--fraction', 'plan-fraction'], ['--mutants', 'plan-mutants'],
                    ['--compare-to', 'plan-compare'], ['--simulations', 'plan-simulations'],
                    ['--seed', 'plan-seed'], ['--level', 'plan-level']];
  for (const [option, id] of optional) {
    const value = $(id).value.trim();
    if (value !== '') args.push(option, value);
  }
  if ($('plan-likelihood-only').checked) args.push('--likelihood-only');
  args.push(...words($('plan-extra').value));
  const runs = [
    { args: [...args, '--output', 'text:/out/plan.txt', '--output', 'json:/out/plan.json'],
      outputs: ['/out/plan.txt', '/out/plan.json'] },
  ];
  const status = $('plan-status');
  const bar = $('plan-progress');
  $('plan').disabled = true;
  $('plan-results').hidden = true;
  $('download-plan-json').disabled = true;
  showLines($('plan-errors'), $('plan-error-list'), '');
  status.textContent = 'Starting…';
  const started = performance.now();
  plan = {};
  send([], runs, (message) => {
    if (message.type === 'progress') {
      showProgress(bar, status, message);
    } else if (message.type === 'run') {
      Object.assign(plan, message.outputs);
      if (message.code !== 0) {
        bar.hidden = true;
        status.textContent = 'No plan.';
        showLines($('plan-errors'), $('plan-error-list'), message.stderr);
      } else if (message.index === 0) {
        bar.hidden = true;
        status.textContent = `Planned in ${((performance.now() - started) / 1000).toFixed(2)} s.`;
        $('plan-text').textContent = plan['/out/plan.txt'];
        $('plan-results').hidden = false;
        $('download-plan-json').disabled = false;
      }
    } else if (message.type === 'done') {
      $('plan').disabled = false;
    }
  });
});
$('download-plan-text').addEventListener('click', () =>
  download('mutfreq-plan.txt', plan['/out/plan.txt'], 'text/plain'));
$('download-plan-json').addEventListener('click', () =>
  download('mutfreq-plan.json', plan['/out/plan.json'], 'application/json'));
