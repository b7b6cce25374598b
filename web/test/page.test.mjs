// The page in Chromium, loaded from a local server and from file://: what it
// offers for the demo sample and a zip of it is what native d88cut writes,
// what it reports of the corpus is what native d88info reports, and bad
// input gets its sentence. Needs the site (web preset), native d88cut,
// d88info and d88gen (demo preset), and /usr/bin/chromium; without chromium
// it skips (exit status 77).
//
// Environment: D88CUT_SITE_DIR, D88CUT_NATIVE_DIR (the demo build), and
// optionally D88_CORPUS_DIR, D88CUT_SHOT (where the screenshot goes).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const CHROMIUM = '/usr/bin/chromium';
if (!fs.existsSync(CHROMIUM)) {
  console.log(`skipped: ${CHROMIUM} is not installed`);
  process.exit(77);
}
const { chromium } = await import('playwright-core');
const fflate = await import('fflate');

const siteDir = process.env.D88CUT_SITE_DIR;
const nativeDir = process.env.D88CUT_NATIVE_DIR;
const corpusDir = process.env.D88_CORPUS_DIR ?? '';
const d88cut = path.join(nativeDir, 'd88cut', 'd88cut');
const d88info = path.join(nativeDir, 'd88info', 'd88info');
const d88gen = path.join(nativeDir, 'd88gen', 'd88gen');
const shiftJis = new TextDecoder('shift_jis');
const MIB = 1024 * 1024;
const HEADER_SIZE = 0x2b0;
const NAME_SIZE = 17;
const DISK_SIZE_OFFSET = 0x1c;
const TRACK_TABLE_OFFSET = 0x20;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'd88cut-web-'));
const at = (name) => path.join(work, name);

function run(program, args, cwd) {
  const result = spawnSync(program, args, { cwd });
  assert.equal(result.error, undefined, `${program} ran`);
  return result;
}

// What native d88cut prints (standard output and error into one file, as
// the page shows them) and writes for `input`, run in a fresh folder.
function nativeCut(input) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  const linesPath = path.join(work, `${path.basename(dir)}.lines`);
  const lines = fs.openSync(linesPath, 'w');
  const result = spawnSync(d88cut, [input], { cwd: dir, stdio: ['ignore', lines, lines] });
  fs.closeSync(lines);
  assert.equal(result.error, undefined, 'd88cut ran');
  const files = new Map(fs.readdirSync(dir).sort().map((name) => [name, fs.readFileSync(path.join(dir, name))]));
  return { lines: shiftJis.decode(fs.readFileSync(linesPath)), status: result.status, files };
}

// What native d88info says of each image of `input`: the recognition
// ("Disk A", "not recognised: no mark", with ", boot sector: ..." where it
// is bad) and each file's "NAME GOT/SIZE (where it stops)".
function nativeReport(input) {
  const text = shiftJis.decode(run(d88info, [input]).stdout);
  return [...text.matchAll(/^#\d+ .*?"  ((?:Disk [AB]|not recognised: )[^\n]*)\n(?:      (.*)\n)?/gm)]
      .map((m) => ({ disk: m[1], cut: m[2] ? m[2].trim().split('  ') : [] }));
}

const sectionOf = (page, name) => page.locator('section.file', { has: page.locator('h2', { hasText: name }) });

// The section for `name` reports each image as native d88info does.
async function expectNativeReport(page, name, input) {
  const section = sectionOf(page, name);
  const rows = await section.locator('tbody tr').all();
  const shown = [];
  for (const row of rows) {
    shown.push({ disk: await row.locator('td.disk').textContent(),
                 cut: await row.locator('td:last-child div').allTextContents() });
  }
  assert.deepEqual(shown, nativeReport(input), name);
}

// The demo sample, and files made from it.
run(d88gen, ['sample', at('sample.d88')]);
const sample = fs.readFileSync(at('sample.d88'));
const sampleZip = fflate.zipSync({ 'sample.d88': sample });
fs.writeFileSync(at('sample.zip'), sampleZip);
// The same disks with names that must show as text: Japanese in Shift_JIS
// ("テスト") and markup.
const named = Buffer.from(sample);
const secondImage = named.readUInt32LE(DISK_SIZE_OFFSET);
named.fill(0, 0, NAME_SIZE).set([0x83, 0x65, 0x83, 0x58, 0x83, 0x67], 0);
named.fill(0, secondImage, secondImage + NAME_SIZE).write('<b>bold</b>', secondImage, 'latin1');
fs.writeFileSync(at('named.d88'), named);

// A server for the site on 127.0.0.1 that counts what it is asked for.
let served = 0;
const server = http.createServer((request, response) => {
  served += 1;
  const file = path.join(siteDir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!file.startsWith(siteDir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };
  response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});

let browser;
const origins = {};
before(async () => {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origins.server = `http://127.0.0.1:${server.address().port}/index.html`;
  origins.file = pathToFileURL(path.join(siteDir, 'index.html')).href;
  browser = await chromium.launch({ executablePath: CHROMIUM });
});
after(async () => {
  await browser?.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// A page at `url` that fails the test on any script error or any request
// after it has loaded.
async function openPage(url) {
  const page = await browser.newPage({ acceptDownloads: true });
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.picks === '0');
  page.on('request', (request) => {
    if (!/^(blob|data):/.test(request.url())) problems.push(`request: ${request.url()}`);
  });
  page.problems = problems;
  return page;
}

// Picks `files` and waits for the page to be done with them; the time it took.
async function pick(page, ...files) {
  const picks = Number(await page.getAttribute('body', 'data-picks'));
  const started = performance.now();
  await page.setInputFiles('#pick', files);
  await page.waitForFunction((n) => Number(document.body.dataset.picks) > n, picks, { timeout: 120000 });
  return performance.now() - started;
}

// Drops the file at `file` onto the page, as from a file manager.
async function drop(page, file) {
  const picks = Number(await page.getAttribute('body', 'data-picks'));
  await page.evaluate(([name, base64]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [path.basename(file), fs.readFileSync(file).toString('base64')]);
  await page.waitForFunction((n) => Number(document.body.dataset.picks) > n, picks);
}

const sentences = (page) => page.locator('.sentence').allTextContents();

// Every file a section offers, fetched through its link as a person would.
async function downloads(section) {
  const files = new Map();
  for (const link of await section.locator('a[download]').all()) {
    const [download] = await Promise.all([section.page().waitForEvent('download'), link.click()]);
    assert.equal(download.suggestedFilename(), await link.getAttribute('download'));
    files.set(download.suggestedFilename(), fs.readFileSync(await download.path()));
  }
  return files;
}

// The section for `name` shows native d88cut's lines and offers its files,
// one by one and in the zip of all.
async function expectNativeCut(page, name, input) {
  const native = nativeCut(input);
  assert.equal(native.status, 0);
  const section = sectionOf(page, name);
  assert.equal(await section.locator('pre.lines').textContent(), native.lines);
  const offered = await downloads(section);
  const all = fflate.unzipSync(offered.get('d88cut-files.zip'));
  offered.delete('d88cut-files.zip');
  assert.deepEqual([...offered.keys()].sort(), [...native.files.keys()]);
  assert.deepEqual(Object.keys(all).sort(), [...native.files.keys()]);
  for (const [file, bytes] of native.files) {
    assert.ok(bytes.equals(offered.get(file)), `${file} by its link`);
    assert.ok(bytes.equals(Buffer.from(all[file])), `${file} in the zip`);
  }
}

for (const origin of ['server', 'file']) {
  // A page of its own for each: Chromium holds back downloads from a page
  // that has started many.
  test(`from ${origin}: the demo sample gives native d88cut's lines and files`, async () => {
    const page = await openPage(origins[origin]);
    const took = await pick(page, at('sample.d88'));
    const reads = await page.getAttribute('section.file', 'data-reads');
    console.log(`# ${origin}: demo sample picked to links ready: ${took.toFixed(0)} ms, ${reads} slice reads`);
    assert.deepEqual(await sentences(page), []);
    await expectNativeReport(page, 'sample.d88', at('sample.d88'));
    await expectNativeCut(page, 'sample.d88', at('sample.d88'));
    assert.equal(await page.locator('a[download]').count(), 7);
    if (origin === 'server' && process.env.D88CUT_SHOT) {
      await page.setViewportSize({ width: 1000, height: 800 });
      await page.screenshot({ path: process.env.D88CUT_SHOT, fullPage: true });
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test(`from ${origin}: a zip of the demo sample gives the same`, async () => {
    const page = await openPage(origins[origin]);
    await pick(page, at('sample.zip'));
    assert.deepEqual(await sentences(page), []);
    await expectNativeCut(page, 'sample.zip/sample.d88', at('sample.d88'));
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('the page\'s policy refuses any request it might make', async () => {
  const page = await openPage(origins.server);
  const before = served;
  const outcome = await page.evaluate(() => fetch('index.html').then(() => 'sent', () => 'refused'));
  assert.equal(outcome, 'refused');
  assert.equal(served, before);
  await page.close();
});

test('a dropped file\'s names show as text: Japanese decoded, markup not made', async () => {
  const page = await openPage(origins.server);
  await drop(page, at('named.d88'));
  assert.deepEqual(await page.locator('td.name').allTextContents(), ['"テスト"', '"<b>bold</b>"']);
  assert.equal(await page.locator('#results b').count(), 0);
  assert.match(await page.locator('pre.lines').textContent(), /^Disk A を認識しました\.\n/);
  await page.close();
});

test('a damaged dump: its bad, short and missing sectors as native d88info names them, d88cut\'s lines and files', async () => {
  run(d88gen, ['damaged', at('damaged.d88')]);
  const page = await openPage(origins.server);
  await pick(page, at('damaged.d88'));
  await expectNativeReport(page, 'damaged.d88', at('damaged.d88'));
  await expectNativeCut(page, 'damaged.d88', at('damaged.d88'));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the corpus: each image recognised or not as native d88info says, and why', { skip: !fs.existsSync(corpusDir) && 'no corpus' }, async () => {
  const images = fs.readdirSync(corpusDir).filter((name) => /\.(d88|d77)$/i.test(name)).sort();
  const page = await openPage(origins.file);
  await pick(page, ...images.map((name) => path.join(corpusDir, name)));
  for (const name of images) await expectNativeReport(page, name, path.join(corpusDir, name));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('bad input gets a sentence, and the page goes on to the next file', async () => {
  fs.writeFileSync(at('notes.txt'), 'not a disk image\n');
  fs.writeFileSync(at('manual.d88'), 'A text that is long enough to fill an image header. '.repeat(40));
  fs.writeFileSync(at('empty.d88'), '');
  fs.writeFileSync(at('texts.zip'), fflate.zipSync({ 'readme.txt': fflate.strToU8('no disk here\n'.repeat(100)) }));
  fs.writeFileSync(at('cut.zip'), sampleZip.subarray(0, sampleZip.length >> 1));
  // Deflated data garbled behind an intact directory.
  const packed = fflate.zipSync({ 'sample.d88': sample }, { level: 6 });
  packed.fill(0xff, 100, 400);
  fs.writeFileSync(at('garbled.zip'), packed);
  // Several GB, all zeros, in no time and no room: sparse files.
  for (const name of ['huge.d88', 'huge.zip']) {
    fs.closeSync(fs.openSync(at(name), 'w'));
    fs.truncateSync(at(name), 5 * 1024 * MIB);
  }
  const cases = [
    ['notes.txt', /^notes\.txt is not a D88 file: no disk image was found in it\.$/],
    ['manual.d88', /^manual\.d88 is not a D88 file, or it is cut short: its first image claims \d+ bytes, but the file holds 2080\.$/],
    ['empty.d88', /^empty\.d88 is empty: there is nothing in it to read\.$/],
    ['texts.zip', /^texts\.zip holds no D88 file: its one file is not a disk image\.$/],
    ['cut.zip', /^cut\.zip is not a zip file that can be read: it is damaged or cut short \(.+\)\.$/],
    ['garbled.zip', /^garbled\.zip\/sample\.d88 cannot be unpacked: the zip file is damaged \(.+\)\.$/],
    ['huge.d88', /^huge\.d88 is not a D88 file: the header at its start describes no disk image\.$/],
    ['huge.zip', /^huge\.zip is 5\.0 GiB: the page reads zip files of at most 256\.0 MiB\.$/],
  ];
  const page = await openPage(origins.server);
  for (const [name, sentence] of cases) {
    await pick(page, at(name));
    const said = await sentences(page);
    assert.equal(said.length, 1, `${name}: ${said}`);
    assert.match(said[0], sentence);
  }
  await pick(page, at('sample.d88'));
  assert.equal(await page.locator('a[download]').count(), 7);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a 256 MiB image is read in a few slices, not copied into WebAssembly memory', async () => {
  // A valid header that claims 256 MiB, track 0 at the end of the header.
  const header = Buffer.alloc(HEADER_SIZE);
  header.write('LARGE', 0, 'latin1');
  header.writeUInt32LE(256 * MIB, DISK_SIZE_OFFSET);
  header.writeUInt32LE(HEADER_SIZE, TRACK_TABLE_OFFSET);
  fs.writeFileSync(at('large.d88'), header);
  fs.truncateSync(at('large.d88'), 256 * MIB);
  const page = await openPage(origins.file);
  await pick(page, at('large.d88'));
  const section = page.locator('section.file');
  const memory = Number(await section.getAttribute('data-memory'));
  const reads = Number(await section.getAttribute('data-reads'));
  console.log(`# 256 MiB file: ${reads} slice reads, WebAssembly memory ${memory / MIB} MiB`);
  assert.ok(memory < 256 * MIB, `memory ${memory}`);
  assert.match(await section.locator('td.disk').textContent(), /^not recognised: no boot sector$/);
  await page.close();
});

test('Save into a folder writes each file whole, replacing an older one', async () => {
  const page = await openPage(origins.server);
  // The folder the person would pick: the origin's private file system, with
  // an older, longer OP in it.
  await page.evaluate(async () => {
    const folder = await navigator.storage.getDirectory();
    const old = await (await folder.getFileHandle('OP', { create: true })).createWritable();
    await old.write(new Uint8Array(100000).fill(0x4f));
    await old.close();
    window.showDirectoryPicker = async () => folder;
  });
  await pick(page, at('sample.d88'));
  await page.click('text=Save into a folder…');
  await page.waitForSelector('.saved:has-text("Saved 6 files")');
  const saved = await page.evaluate(async () => {
    const folder = await navigator.storage.getDirectory();
    const files = {};
    for await (const [name, handle] of folder.entries()) {
      files[name] = [...new Uint8Array(await (await handle.getFile()).arrayBuffer())];
    }
    return files;
  });
  const native = nativeCut(at('sample.d88'));
  assert.deepEqual(Object.keys(saved).sort(), [...native.files.keys()]);
  for (const [name, bytes] of native.files) assert.ok(bytes.equals(Buffer.from(saved[name])), name);
  await page.close();
});
