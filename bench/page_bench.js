// The page's analysis against one run of the same analysis, side by side in one browser: the page
// asks its worker for one run that writes the report and every download (JSON, TSV, CSV); the
// reference is one run writing the report and the JSON alone, so the ratio is the cost of the
// other downloads. A run of JSON alone is timed beside them, for the cost of the report itself. Both go to a worker made from the page's own worker
// source, alternately, so that the machine's drift falls on both alike; the ratio of the medians
// is the figure (goal: at most 1.2).
//
//   node bench/page_bench.js --page build/web/mutfreq.html --input examples/subjects.csv [--rounds 7]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

function option(name, fallback) {
  const at = process.argv.indexOf('--' + name);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const pagePath = path.resolve(option('page', 'build/web/mutfreq.html'));
const inputPath = path.resolve(option('input', 'examples/subjects.csv'));
const rounds = Number(option('rounds', '7'));
const CHROMIUM = '/usr/bin/chromium';

const puppeteer = require(path.join(__dirname, '..', 'web', 'node_modules', 'puppeteer-core'));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mutfreq-page-bench-'));
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--host-resolver-rules=MAP * ~NOTFOUND'];
  if (process.getuid?.() === 0) args.push('--no-sandbox'); // chromium will not start as root without
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true,
                                           userDataDir: path.join(work, 'profile'), args });
  try {
    const page = await browser.newPage();
    await page.goto('file://' + pagePath);
    const text = fs.readFileSync(inputPath, 'utf8');
    const name = path.basename(inputPath);
    const times = await page.evaluate(async (text, name, rounds) => {
      const worker = new Worker(URL.createObjectURL(
        new Blob([document.getElementById('worker-source').textContent], { type: 'text/javascript' })));
      let id = 0;
      const request = (runs) => new Promise((resolve, reject) => {
        const mine = ++id;
        const started = performance.now();
        worker.onmessage = (event) => {
          if (event.data.id !== mine) return;
          if (event.data.type === 'run' && event.data.code !== 0) reject(new Error(event.data.stderr));
          if (event.data.type === 'done') resolve((performance.now() - started) / 1000);
        };
        worker.postMessage({ id: mine, files: [{ name, text }], runs });
      });
      const common = ['analyse', '--quiet'];
      const bare = [{ args: [...common, '--output', 'json:/out/r.json', name], outputs: ['/out/r.json'] }];
      const one = [{ args: [...common, '--output', 'json:/out/r.json', '--report', '/out/report.html', name],
                     outputs: ['/out/r.json', '/out/report.html'] }];
      const outputs = ['/out/r.json', '/out/r.tsv', '/out/r.csv'];
      const every = [{ args: [...common, ...outputs.flatMap((p) => ['--output', p.split('.').pop() + ':' + p]),
                              '--report', '/out/report.html', name],
                       outputs: [...outputs, '/out/report.html'] }];
      await request(one); // the module compiled and warm
      const result = { bare: [], one: [], every: [] };
      for (let i = 0; i < rounds; ++i) {
        result.bare.push(await request(bare));
        result.one.push(await request(one));
        result.every.push(await request(every));
      }
      return result;
    }, text, name, rounds);
    const one = median(times.one);
    const every = median(times.every);
    console.log(`input ${name}, ${rounds} rounds`);
    console.log(`one run, JSON alone:                  median ${median(times.bare).toFixed(3)} s`);
    console.log(`one run, the report and JSON:         median ${one.toFixed(3)} s`);
    console.log(`the page's run, report + 3 downloads: median ${every.toFixed(3)} s`);
    console.log(`ratio ${(every / one).toFixed(3)} (goal <= 1.2)`);
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((error) => { console.error('page_bench: ' + error.message); process.exit(1); });
