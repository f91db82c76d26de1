// The page in a real browser: Debian's chromium, headless, driven by puppeteer-core, loads the built
// mutfreq.html from disk and is checked against the command line built from the same sources.
//
//   node web/test/page_test.js --page build/web/mutfreq.html --mutfreq build/default/mutfreq
//       --examples examples [--screenshots DIR]
//
// - examples/subjects.csv uploaded and analysed: the downloaded JSON, TSV and CSV equal
//   `mutfreq analyse --format json|tsv|csv` of the same file; the example's peak tables with their
//   sample sheet likewise, and Debian's sample trace files (.fsa, uploaded as bytes) with a sheet;
// - a plan: the downloaded JSON equals `mutfreq plan --format json` with the same options;
// - bad inputs (and a bad option): the page lists exactly the command line's messages and shows
//   no results;
// - names from a file are shown as text, never as markup;
// - the report's footer gives the input's SHA-256 as node computes it;
// - no request leaves the page (the requests chromium reports, the Content-Security-Policy's
//   violations, and a fetch from the page and from its worker that the policy must refuse);
// - every control is labelled, the page fits 1024 px and a phone's 390 px without sideways
//   scrolling, and its screenshot is not blank.
// Exit status 0 passed, 1 failed, 77 skipped (no page, chromium or puppeteer-core; with CI=true
// these fail instead).
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');

const SKIP = 77;
const CHROMIUM = '/usr/bin/chromium';

function option(name) {
  const at = process.argv.indexOf('--' + name);
  return at > 0 ? path.resolve(process.argv[at + 1]) : null;
}
const pagePath = option('page');
const mutfreq = option('mutfreq');
const examples = option('examples');
const screenshots = option('screenshots');

function skip(reason) {
  if (process.env.CI === 'true') {
    console.error('page_test: ' + reason + ' (CI=true: a failure)');
    process.exit(1);
  }
  console.log('page_test: skipped: ' + reason);
  process.exit(SKIP);
}

let puppeteer;
try {
  puppeteer = require(path.join(__dirname, '..', 'node_modules', 'puppeteer-core'));
} catch (error) {
  skip('puppeteer-core is not installed (cd web && npm ci)');
}
if (!fs.existsSync(pagePath)) skip(pagePath + ' not built (cmake --preset web && cmake --build --preset web)');
if (!fs.existsSync(CHROMIUM)) skip(CHROMIUM + ' not installed (tools/setup-debian tests)');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mutfreq-page-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);

// The command line, run in `cwd` so that the file names in its messages are the page's.
function cli(args, cwd) {
  const started = process.hrtime.bigint();
  const run = childProcess.spawnSync(mutfreq, args, { cwd, encoding: 'utf8' });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return { code: run.status, stdout: run.stdout, stderr: run.stderr, seconds };
}

// Equal text, or else the same JSON with every number equal to 1e-12 relative; returns how they
// matched, for the log.
function compareJson(pageText, cliText, what) {
  if (pageText === cliText) return 'bit for bit';
  let differing = 0;
  let worst = 0;
  let count = 0;
  const walk = (a, b, where) => {
    if (typeof a === 'number' && typeof b === 'number') {
      count += 1;
      if (a !== b) {
        const relative = Math.abs(a - b) / Math.max(Math.abs(a), Math.abs(b));
        assert(relative <= 1e-12, `${what}: ${where}: ${a} against ${b}`);
        differing += 1;
        worst = Math.max(worst, relative);
      }
      return;
    }
    assert.strictEqual(typeof a, typeof b, `${what}: ${where}`);
    if (a === null || typeof a !== 'object') {
      assert.strictEqual(a, b, `${what}: ${where}`);
      return;
    }
    assert.strictEqual(Array.isArray(a), Array.isArray(b), `${what}: ${where}`);
    assert.deepStrictEqual(Object.keys(a), Object.keys(b), `${what}: ${where}`);
    for (const key of Object.keys(a)) walk(a[key], b[key], where + '.' + key);
  };
  walk(JSON.parse(pageText), JSON.parse(cliText), '$');
  return `${differing} of ${count} numbers differ in the last bits, at most ` +
         `${worst.toExponential(2)} relative`;
}

// The same for a TSV or CSV: equal text, or the same rows with every field equal or, where both
// are numbers (or lists of numbers joined by ';'), equal to 1e-12 relative.
function compareTable(pageText, cliText, what) {
  if (pageText === cliText) return 'bit for bit';
  const pageLines = pageText.split('\n');
  const cliLines = cliText.split('\n');
  assert.strictEqual(pageLines.length, cliLines.length, what + ': rows');
  let differing = 0;
  let worst = 0;
  pageLines.forEach((line, row) => {
    if (line === cliLines[row]) return;
    // Fields split on both separators and the lists' ';': a quoted name with a comma splits the
    // same way in both.
    const a = line.split(/[\t,;]/);
    const b = cliLines[row].split(/[\t,;]/);
    assert.strictEqual(a.length, b.length, `${what}: row ${row}`);
    a.forEach((field, column) => {
      if (field === b[column]) return;
      const x = Number(field);
      const y = Number(b[column]);
      assert(field !== '' && Number.isFinite(x) && Number.isFinite(y),
             `${what}: row ${row}: ${field} against ${b[column]}`);
      const relative = Math.abs(x - y) / Math.max(Math.abs(x), Math.abs(y));
      assert(relative <= 1e-12, `${what}: row ${row}: ${field} against ${b[column]}`);
      differing += 1;
      worst = Math.max(worst, relative);
    });
  });
  return `${differing} numbers differ in the last bits, at most ${worst.toExponential(2)} relative`;
}

async function waitForFile(name) {
  const file = path.join(downloads, name);
  for (let i = 0; i < 200; ++i) {
    if (fs.existsSync(file)) return fs.readFileSync(file, 'utf8');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('no download ' + name);
}

async function downloadText(page, button, name) {
  fs.rmSync(path.join(downloads, name), { force: true });
  // Set again each time: the setting is the browser's, and it lapses when the page that made it
  // closes.
  await page.cdpSession.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click(button);
  return waitForFile(name);
}

// The share of pixels unlike the first one, decoded by the browser itself from the PNG.
async function inkShare(browser, png) {
  const blank = await browser.newPage();
  const share = await blank.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let unlike = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] !== pixels[0] || pixels[i + 1] !== pixels[1] || pixels[i + 2] !== pixels[2]) unlike += 1;
    }
    return unlike / (pixels.length / 4);
  }, Buffer.from(png).toString('base64'));
  await blank.close();
  return share;
}

async function openPage(browser, width, height) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const log = { requests: [], violations: [], consoleErrors: [] };
  page.on('request', (request) => log.requests.push(request.url()));
  page.on('console', (message) => { if (message.type() === 'error') log.consoleErrors.push(message.text()); });
  // Every refusal of the Content-Security-Policy in the page is recorded.
  await page.evaluateOnNewDocument(() => {
    window.cspViolations = [];
    document.addEventListener('securitypolicyviolation', (event) =>
      window.cspViolations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  page.cdpSession = await page.createCDPSession();
  await page.goto('file://' + pagePath);
  log.page = page;
  return log;
}

async function uploadAndAnalyse(page, files) {
  const input = await page.$('#files');
  await input.uploadFile(...files);
  await page.waitForFunction((count) => document.querySelectorAll('#file-list li').length === count,
                             {}, files.length);
  await page.click('#analyse');
  // Done when the button is enabled again (the one run of the report and every download).
  await page.waitForFunction(() => !document.getElementById('analyse').disabled &&
                                   document.getElementById('analyse-status').textContent !== 'Starting…',
                             { timeout: 300000 });
}

// The report's frame, once the report set into it has loaded: the analysis ends as the report is
// set, and the frame navigates to it after that.
async function reportFrame(page) {
  await page.waitForFunction(() => {
    const report = document.getElementById('report').contentDocument;
    return report && report.readyState === 'complete' && report.querySelector('svg') !== null;
  }, { timeout: 300000 });
  return page.frames().find((f) => f !== page.mainFrame());
}

function networkRequests(log) {
  // The page itself, and the worker started from a blob: URL, are not requests to anywhere.
  return log.requests.filter((url) => url !== 'file://' + pagePath && !url.startsWith('blob:'));
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run',
           // Should anything try, no host name resolves.
           '--host-resolver-rules=MAP * ~NOTFOUND'],
  });
  const failures = [];
  const check = async (name, body) => {
    try {
      await body();
      console.log('ok   ' + name);
    } catch (error) {
      failures.push(name);
      console.log('FAIL ' + name + '\n     ' + String(error.stack || error).split('\n').join('\n     '));
    }
  };

  // ---- The example, analysed --------------------------------------------------------------------
  const subjects = path.join(examples, 'subjects.csv');
  const analysed = await openPage(browser, 1024, 900);
  const page = analysed.page;
  await page.evaluate(() => {
    window.statusTexts = [];
    new MutationObserver(() => window.statusTexts.push(document.getElementById('analyse-status').textContent))
      .observe(document.getElementById('analyse-status'), { childList: true, characterData: true, subtree: true });
  });
  await uploadAndAnalyse(page, [subjects]);
  const pageSeconds = Number(await page.$eval('#analyse-status', (e) => e.dataset.seconds));

  await check('the example analysed: JSON, TSV and CSV as the command line writes them', async () => {
    for (const [format, button, name] of [['json', '#download-json', 'mutfreq-results.json'],
                                          ['tsv', '#download-tsv', 'mutfreq-results.tsv'],
                                          ['csv', '#download-csv', 'mutfreq-results.csv']]) {
      const expected = cli(['analyse', '--format', format, 'subjects.csv'], examples);
      assert.strictEqual(expected.code, 0, expected.stderr);
      const got = await downloadText(page, button, name);
      const how = format === 'json' ? compareJson(got, expected.stdout, format)
                                    : compareTable(got, expected.stdout, format);
      console.log(`     ${format}: ${how}`);
    }
    // The page's time runs from the click to the report and every download in hand, the first time
    // including the worker's compiling of the module.
    const timed = cli(['analyse', '--format', 'json', '--report', path.join(work, 'report.html'),
                       '--threads', '1', '--quiet', 'subjects.csv'], examples);
    // And once more, the module compiled already.
    await page.click('#analyse');
    await page.waitForFunction(() => !document.getElementById('analyse').disabled &&
                                     !document.getElementById('download-csv').disabled,
                               { timeout: 300000 });
    const again = Number(await page.$eval('#analyse-status', (e) => e.dataset.seconds));
    console.log(`     time of the example's analysis (the report and every download): page ${pageSeconds.toFixed(2)} s` +
                ` (again: ${again.toFixed(2)} s), command line on one thread ${timed.seconds.toFixed(2)} s`);
  });

  await check('the report appears in the page, and the progress was shown', async () => {
    const frame = await reportFrame(page);
    const report = await frame.evaluate(() => ({ svgs: document.querySelectorAll('svg').length,
                                                 text: document.body.textContent }));
    assert(report.svgs > 0, 'no plot in the report');
    assert(report.text.includes('S01') && report.text.includes('Smith, J.'), 'subjects missing');
    // The footer names the input by its SHA-256, which the page takes from the browser's Web
    // Crypto: the digest node computes of the file.
    const digest = crypto.createHash('sha256').update(fs.readFileSync(subjects)).digest('hex');
    assert(report.text.includes(digest), 'the SHA-256 of subjects.csv is not in the report');
    const texts = await page.evaluate(() => window.statusTexts);
    assert(texts.some((t) => /\d+\/5 subjects/.test(t)), 'no progress: ' + texts.join(' | '));
  });

  await check('every control is labelled; the page fits 1024 px and a phone; the screenshot is not blank', async () => {
    const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input, select, textarea, button')]
      .filter((e) => e.labels.length === 0 && !e.getAttribute('aria-label') && e.textContent.trim() === '')
      .map((e) => e.id));
    assert.deepStrictEqual(unlabelled, []);
    // Tall enough for the top of the report under the form.
    await page.setViewport({ width: 1024, height: 1400 });
    await page.evaluate(() => window.scrollTo(0, 0));
    const png = await page.screenshot({ fullPage: false });
    if (screenshots) fs.writeFileSync(path.join(screenshots, 'web-page.png'), png);
    const share = await inkShare(browser, png);
    assert(share > 0.05, `the screenshot is nearly blank (${(share * 100).toFixed(1)}% ink)`);
    for (const width of [1024, 390]) {
      await page.setViewport({ width, height: 800 });
      const fits = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
      assert(fits, `sideways scrolling at ${width} px`);
    }
    // The keyboard reaches the file chooser, and the arrow keys change the tab.
    await page.focus('#tab-analyse');
    await page.keyboard.press('ArrowRight');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'tab-plan');
    assert.strictEqual(await page.$eval('#panel-plan', (e) => e.hidden), false);
    await page.keyboard.press('ArrowLeft');
    await page.setViewport({ width: 1024, height: 900 });
  });

  await check('peak tables with a sample sheet: the JSON and the notes of the command line', async () => {
    const log = await openPage(browser, 1024, 900);
    await log.page.$('#files').then((input) => input.uploadFile(path.join(examples, 'peaks_sheet.csv'),
                                                                  path.join(examples, 'peaks_export.txt')));
    await log.page.waitForFunction(() => document.querySelectorAll('#samples option').length === 3);
    await log.page.select('#samples', 'peaks_sheet.csv');
    await log.page.type('#marker', 'D5S1');
    await log.page.type('#repeat-unit', '4');
    await log.page.click('#analyse');
    await log.page.waitForFunction(() => !document.getElementById('analyse').disabled &&
                                         !document.getElementById('download-csv').disabled,
                                   { timeout: 300000 });
    const expected = cli(['analyse', '--format', 'json', '--samples', 'peaks_sheet.csv', '--marker', 'D5S1',
                          '--repeat-unit', '4', 'peaks_export.txt'], examples);
    assert.strictEqual(expected.code, 0, expected.stderr);
    const got = await downloadText(log.page, '#download-json', 'mutfreq-results.json');
    console.log('     peak tables json: ' + compareJson(got, expected.stdout, 'peaks'));
    const notes = await log.page.$$eval('#notes li', (items) => items.map((i) => i.textContent));
    assert.deepStrictEqual(notes, expected.stderr.split('\n').filter((l) => l !== ''));
    assert.deepStrictEqual(networkRequests(log), []);
    await log.page.close();
  });

  // Debian's sample trace files (r-cran-seqinr), read in place by the command line and uploaded as
  // bytes by the page; copies in the work folder give both the same names.
  const seqinr = '/usr/lib/R/site-library/seqinr/abif';
  const traceNames = fs.existsSync(seqinr)
    ? fs.readdirSync(seqinr).filter((name) => name.endsWith('.fsa')).sort() : [];
  if (traceNames.length === 0 && process.env.CI !== 'true') {
    console.log('skip trace files: ' + seqinr + ' holds none (tools/setup-debian tests)');
  } else {
    await check('trace files with a sample sheet: the JSON, the notes and the report\'s traces of the command line', async () => {
      assert.ok(traceNames.length > 0, seqinr + ': no sample trace files (tools/setup-debian tests)');
      const traces = path.join(work, 'traces');
      fs.mkdirSync(traces);
      let sheet = 'sample,subject,run,ge\n';
      for (const name of traceNames) {
        fs.copyFileSync(path.join(seqinr, name), path.join(traces, name));
        sheet += name.replace(/\.fsa$/, '') + ',K1,R1,1\n';
      }
      fs.writeFileSync(path.join(traces, 'trace_sheet.csv'), sheet);
      const log = await openPage(browser, 1024, 900);
      await log.page.$('#files').then((input) => input.uploadFile(
        path.join(traces, 'trace_sheet.csv'), ...traceNames.map((name) => path.join(traces, name))));
      await log.page.waitForFunction((count) => document.querySelectorAll('#samples option').length === count,
                                     {}, traceNames.length + 2);
      await log.page.select('#samples', 'trace_sheet.csv');
      await log.page.type('#analyse-extra', '--bin-width 1 --min-height 1000');
      await log.page.click('#analyse');
      await log.page.waitForFunction(() => !document.getElementById('analyse').disabled &&
                                           !document.getElementById('download-csv').disabled,
                                     { timeout: 300000 });
      const expected = cli(['analyse', '--format', 'json', '--samples', 'trace_sheet.csv', '--bin-width', '1',
                            '--min-height', '1000', ...traceNames], traces);
      assert.strictEqual(expected.code, 0, expected.stderr);
      const got = await downloadText(log.page, '#download-json', 'mutfreq-results.json');
      console.log('     trace files json: ' + compareJson(got, expected.stdout, 'traces'));
      const notes = await log.page.$$eval('#notes li', (items) => items.map((i) => i.textContent));
      assert.deepStrictEqual(notes, expected.stderr.split('\n').filter((l) => l !== ''));
      // The report's traces: one panel per file in the run's figure, as the command line draws it.
      const report = cli(['analyse', '--quiet', '--report', path.join(traces, 'r.html'), '--samples',
                          'trace_sheet.csv', '--bin-width', '1', '--min-height', '1000', ...traceNames], traces);
      assert.strictEqual(report.code, 0, report.stderr);
      const figureTitles = (html) => [...html.matchAll(/<title id="(?:traces|standard)-\d+-title">([^<]*)</g)]
        .map((m) => m[1]);
      const pageReport = await log.page.$eval('#report', (frame) => frame.srcdoc);
      const cliTitles = figureTitles(fs.readFileSync(path.join(traces, 'r.html'), 'utf8'));
      assert.ok(cliTitles.includes('Traces of run R1'), cliTitles.join(', '));
      assert.deepStrictEqual(figureTitles(pageReport), cliTitles);
      assert.deepStrictEqual(networkRequests(log), []);
      await log.page.close();
    });
  }

  // ---- A plan -----------------------------------------------------------------------------------
  await check('a plan: its JSON as the command line writes it', async () => {
    await page.click('#tab-plan');
    await page.$eval('#plan-simulations', (e) => { e.value = '200'; });
    await page.click('#plan');
    await page.waitForFunction(() => !document.getElementById('plan').disabled &&
                                     !document.getElementById('download-plan-json').disabled,
                               { timeout: 300000 });
    const got = await downloadText(page, '#download-plan-json', 'mutfreq-plan.json');
    const expected = cli(['plan', '--run', '0.5:48', '--run', '1:48', '--progenitor-rate', '0.6', '0.6',
                          '--fraction', '0.005', '--simulations', '200', '--seed', '12345',
                          '--level', '0.95', '--format', 'json'], work);
    assert.strictEqual(expected.code, 0, expected.stderr);
    console.log('     plan json: ' + compareJson(got, expected.stdout, 'plan'));
    const text = await page.$eval('#plan-text', (e) => e.textContent);
    const expectedText = cli(['plan', '--run', '0.5:48', '--run', '1:48', '--progenitor-rate', '0.6', '0.6',
                              '--fraction', '0.005', '--simulations', '200'], work);
    assert.strictEqual(text, expectedText.stdout);
  });

  // ---- Bad input and hostile names ----------------------------------------------------------------
  const hostile = '<img src=x onerror=alert(1)>';
  const cases = [
    { name: 'negative.csv', text: 'subject,progenitors,ge,wells,94,98\nS1,94/98,0.5,96,-3,40\n' },
    { name: 'short-row.csv', text: 'subject,progenitors,ge,wells,94,98\nS1,94/98,0.5,96,30\nS2,94,1,96,40,\n' },
    { name: 'not-a-number.tsv', text: 'subject\tprogenitors\tge\twells\t94\nS1\t94\tabc\t96\t30\n' },
    { name: '<b>bold.csv', text: 'subject,progenitors,ge,wells,94\nS1,94,0.5,96,x\n' },
  ];
  const bad = path.join(work, 'bad');
  fs.mkdirSync(bad);
  for (const c of cases) fs.writeFileSync(path.join(bad, c.name), c.text);

  await check('bad inputs: the command line\'s messages beside the input, nothing analysed', async () => {
    for (const c of cases) {
      const expected = cli(['analyse', c.name], bad);
      assert.strictEqual(expected.code, 1, c.name);
      const log = await openPage(browser, 1024, 900);
      await uploadAndAnalyse(log.page, [path.join(bad, c.name)]);
      const shown = await log.page.$$eval('#error-list li', (items) => items.map((i) => i.textContent));
      assert.deepStrictEqual(shown, expected.stderr.trimEnd().split('\n'), c.name);
      assert.strictEqual(await log.page.$eval('#results', (e) => e.hidden), true, c.name);
      assert.strictEqual(await log.page.$eval('#file-list li', (e) => e.className), 'refused', c.name);
      // The name is text, not markup.
      assert.strictEqual(await log.page.$$eval('#file-list b, #error-list b', (e) => e.length), 0);
      assert.deepStrictEqual(networkRequests(log), []);
      await log.page.close();
    }
    // A pasted table is read as the file pasted.txt.
    const pasted = cases[0].text;
    fs.writeFileSync(path.join(bad, 'pasted.txt'), pasted);
    const expectedPasted = cli(['analyse', 'pasted.txt'], bad);
    const pastedLog = await openPage(browser, 1024, 900);
    await pastedLog.page.$eval('#pasted', (e, text) => { e.value = text; }, pasted);
    await pastedLog.page.click('#analyse');
    await pastedLog.page.waitForFunction(() => !document.getElementById('errors').hidden);
    const shownPasted = await pastedLog.page.$$eval('#error-list li', (items) => items.map((i) => i.textContent));
    assert.deepStrictEqual(shownPasted, expectedPasted.stderr.trimEnd().split('\n'));
    await pastedLog.page.close();
    // An option the command line refuses, refused with its message.
    const log = await openPage(browser, 1024, 900);
    await log.page.$eval('#seed', (e) => { e.value = 'twelve'; });
    await uploadAndAnalyse(log.page, [subjects]);
    const shown = await log.page.$$eval('#error-list li', (items) => items.map((i) => i.textContent));
    const expected = cli(['analyse', '--seed', 'twelve', 'subjects.csv'], examples);
    assert.strictEqual(expected.code, 2);
    assert.deepStrictEqual(shown, expected.stderr.trimEnd().split('\n'));
    // The module has no threads, and says so.
    await log.page.$eval('#seed', (e) => { e.value = '12345'; });
    await log.page.$eval('#analyse-extra', (e) => { e.value = '--threads 2'; });
    await log.page.click('#analyse');
    await log.page.waitForFunction(() => !document.getElementById('analyse').disabled &&
                                         !document.getElementById('errors').hidden &&
                                         document.getElementById('error-list').textContent.includes('threads'));
    assert.deepStrictEqual(await log.page.$$eval('#error-list li', (items) => items.map((i) => i.textContent)),
                           ['mutfreq: --threads: the page runs on one thread']);
    await log.page.close();
  });

  await check('names from a file are shown as text in the report', async () => {
    const file = path.join(work, 'hostile.csv');
    fs.writeFileSync(file, fs.readFileSync(subjects, 'utf8').replace(/^S02,/gm, `"${hostile}",`));
    const log = await openPage(browser, 1024, 900);
    await uploadAndAnalyse(log.page, [file]);
    const frame = await reportFrame(log.page);
    const found = await frame.evaluate((name) => ({ images: document.querySelectorAll('img').length,
                                                    text: document.body.textContent.includes(name) }), hostile);
    assert.deepStrictEqual(found, { images: 0, text: true });
    await log.page.close();
  });

  // ---- Nothing leaves the page --------------------------------------------------------------------
  await check('no request left the page; the policy refuses one from the page and from its worker', async () => {
    assert.deepStrictEqual(networkRequests(analysed), []);
    assert.deepStrictEqual(await page.evaluate(() => window.cspViolations), []);
    assert.deepStrictEqual(analysed.consoleErrors, []);
    const fromPage = await page.evaluate(() => fetch('https://example.org/').then(() => 'sent', () => 'refused'));
    assert.strictEqual(fromPage, 'refused');
    const violations = await page.evaluate(() => window.cspViolations);
    assert(violations.some((v) => v.startsWith('connect-src')), violations.join());
    const workers = page.workers();
    assert.strictEqual(workers.length, 1);
    const fromWorker = await workers[0].evaluate(() => fetch('https://example.org/').then(() => 'sent', () => 'refused'));
    assert.strictEqual(fromWorker, 'refused');
    assert.deepStrictEqual(networkRequests(analysed), []);
  });

  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
  const size = fs.statSync(pagePath).size;
  console.log(`page: ${(size / 1e6).toFixed(2)} MB`);
  if (failures.length > 0) {
    console.log(`${failures.length} failed`);
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
