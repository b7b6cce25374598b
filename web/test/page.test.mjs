// The page in Chromium, as people use it: loaded from a local server, from
// file://, and as the one file d88cut.html copied alone into an empty
// folder. What it offers for the demo sample, Disk A and Disk B picked
// apart or zipped, a raw 2D image picked or zipped, a damaged dump, a dump
// with the dumping tool's filler, a file cut short and an ImageDisk file is
// what native d88cut writes, and its lines what native d88cut prints in the
// page's language; what it reports of each image is what native d88info
// reports; dumps of one disk are combined into what native d88merge writes,
// and three damaged dumps give the sound disk's files; each kind of file
// gets its own verdict, in Japanese or English; axe-core finds nothing on a
// desktop or a phone screen; bad input, zips and files that only start as
// zips do, and a file that changes while it is read leave the page working.
// Needs the site (web preset), native d88cut, d88info, d88merge and d88gen
// (demo preset), and /usr/bin/chromium; without chromium it skips (exit
// status 77).
//
// Environment: D88CUT_SITE_DIR, D88CUT_NATIVE_DIR (the demo build),
// D88CUT_ONE_PAGE (d88cut.html), and optionally D88_CORPUS_DIR and
// D88CUT_SHOTS_DIR (where the screenshots go).
//
// Figures it prints, prefixed with "# ": the time from picking the demo
// sample to its links with the page's CPU slowed four times, the time for
// zips of 250 and 1000 dumps of Disk A (combined) and of 1000 and 3000
// header-only images, the size of d88cut.html.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const CHROMIUM = '/usr/bin/chromium';
if (!fs.existsSync(CHROMIUM)) {
  console.log(`skipped: ${CHROMIUM} is not installed`);
  process.exit(77);
}
const { chromium } = await import('playwright-core');
const fflate = await import('fflate');
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const siteDir = process.env.D88CUT_SITE_DIR;
const nativeDir = process.env.D88CUT_NATIVE_DIR;
const onePage = process.env.D88CUT_ONE_PAGE;
const corpusDir = process.env.D88_CORPUS_DIR ?? '';
const shotsDir = process.env.D88CUT_SHOTS_DIR ?? '';
const d88cut = path.join(nativeDir, 'd88cut', 'd88cut');
const d88info = path.join(nativeDir, 'd88info', 'd88info');
const d88gen = path.join(nativeDir, 'd88gen', 'd88gen');
const d88merge = path.join(nativeDir, 'd88merge', 'd88merge');
const MIB = 1024 * 1024;
const HEADER_SIZE = 0x2b0;
const NAME_SIZE = 17;
const SECTOR_SIZE = 256;
const DISK_SIZE_OFFSET = 0x1c;
const TRACK_TABLE_OFFSET = 0x20;
const TRACK_ENTRIES = 164;
const RECORD_HEADER_SIZE = 16;
const RECORD_SECTOR_OFFSET = 2;
const RECORD_COUNT_OFFSET = 4;
const RECORD_STATUS_OFFSET = 8;
const RECORD_DATA_SIZE_OFFSET = 14;
const DATA_CRC_ERROR = 0xb0;
const FILLER = '-=[BAD SECTOR]=-';
const ALL_FILES_ZIP = 'd88cut-files.zip';
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];
const en = new Intl.NumberFormat('en-US');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'd88cut-web-'));
const at = (name) => path.join(work, name);

function run(program, args, cwd) {
  const result = spawnSync(program, args, { cwd });
  assert.equal(result.error, undefined, `${program} ran`);
  return result;
}

// The locale the page's worker runs d88cut in for each of the page's
// languages: its words in that language, its text in UTF-8.
const LOCALES = { ja: 'ja_JP.UTF-8', en: 'en_US.UTF-8' };

// What native d88cut prints (standard output and error into one file, as
// the page shows them) in `language` and writes, run on each of `inputs` in
// turn in one fresh folder, each named as the page names a file it is
// given: by its own name.
function nativeCutIn(language, ...inputs) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  const linesPath = path.join(work, `${path.basename(dir)}.lines`);
  const env = { ...process.env, LC_ALL: LOCALES[language] };
  delete env.LANGUAGE;
  let status = 0;
  for (const input of inputs) {
    const name = path.basename(input);
    fs.symlinkSync(input, path.join(dir, name));
    const lines = fs.openSync(linesPath, 'w');
    const result = spawnSync(d88cut, [name], { cwd: dir, env, stdio: ['ignore', lines, lines] });
    fs.closeSync(lines);
    fs.unlinkSync(path.join(dir, name));
    assert.equal(result.error, undefined, 'd88cut ran');
    status = result.status;
  }
  const files = new Map(fs.readdirSync(dir).sort().map((name) => [name, fs.readFileSync(path.join(dir, name))]));
  return { lines: fs.readFileSync(linesPath, 'utf8'), status, files };
}
const nativeCut = (...inputs) => nativeCutIn('en', ...inputs);

// Native d88info's JSON document of `input`: its one file.
const nativeJson = (input) => JSON.parse(run(d88info, ['--json', input]).stdout.toString()).files[0];

// What native d88merge writes of `inputs`, each named as the page names a
// file it is given, and its JSON document.
function nativeMerge(...inputs) {
  const dir = fs.mkdtempSync(path.join(work, 'merge-'));
  const names = inputs.map((input) => path.basename(input));
  for (const [i, input] of inputs.entries()) fs.symlinkSync(input, path.join(dir, names[i]));
  const result = spawnSync(d88merge, ['--json', '-o', 'merged.d88', '--', ...names], { cwd: dir });
  assert.equal(result.error, undefined, 'd88merge ran');
  assert.equal(result.status, 0, result.stderr.toString());
  return { bytes: fs.readFileSync(path.join(dir, 'merged.d88')), json: JSON.parse(result.stdout.toString()), path: path.join(dir, 'merged.d88') };
}

// --- Files to pick ------------------------------------------------------

// The offset of each image of a D88 file, by the chain of disk sizes.
function imageOffsets(bytes) {
  const offsets = [];
  for (let offset = 0; offset + HEADER_SIZE <= bytes.length; offset += bytes.readUInt32LE(offset + DISK_SIZE_OFFSET)) {
    offsets.push(offset);
  }
  return offsets;
}

// Where the data of the first sector record of `track` of the image at
// `image` lies.
const firstSectorData = (bytes, image, track) =>
  image + bytes.readUInt32LE(image + TRACK_TABLE_OFFSET + 4 * track) + RECORD_HEADER_SIZE;

run(d88gen, ['sample', at('sample.d88')]);
run(d88gen, ['damaged', at('damaged.d88')]);
// Disk A of the sample as a raw 2D image, alone and in a zip whose entry is
// named as a disk image and one whose entry is not: the bytes tell.
run(d88gen, ['raw', at('A.2d')]);
fs.writeFileSync(at('raw.zip'), fflate.zipSync({ 'A.2d': fs.readFileSync(at('A.2d')), 'disk.bin': fs.readFileSync(at('A.2d')) }));
const sample = fs.readFileSync(at('sample.d88'));
const [, diskBOffset] = imageOffsets(sample);
const diskA = sample.subarray(0, diskBOffset);
const diskB = sample.subarray(diskBOffset);
fs.writeFileSync(at('A.d88'), diskA);
fs.writeFileSync(at('B.d88'), diskB);
fs.writeFileSync(at('sample.zip'), fflate.zipSync({ 'sample.d88': sample }));
fs.writeFileSync(at('AB.zip'), fflate.zipSync({ 'A.d88': diskA, 'B.d88': diskB }));
// The sample with no mark in either boot sector: a D88 file of other disks.
const other = Buffer.from(sample);
for (const image of imageOffsets(other)) other.fill(0xe5, firstSectorData(other, image, 0), firstSectorData(other, image, 0) + 256);
fs.writeFileSync(at('other.d88'), other);
fs.writeFileSync(at('notes.txt'), 'not a disk image\n');
// The sample with the first sector record of track 23 (sector 1, of MAIN)
// holding the text a dumping tool writes in place of a sector it could not
// read, and with Disk A's boot sector holding it; the sample cut short
// inside Disk B, as a download that stopped early leaves it; Disk A as an
// ImageDisk file.
function withFiller(image, track) {
  const bytes = Buffer.from(sample);
  const start = firstSectorData(bytes, image, track);
  for (let at = start; at < start + SECTOR_SIZE; at += 16) bytes.write('-=[BAD SECTOR]=-', at, 'latin1');
  return bytes;
}
fs.writeFileSync(at('filler.d88'), withFiller(0, 23));
// Where the record of sector `r` of `track` of the image at `image` starts.
function recordOf(bytes, image, track, r) {
  let record = image + bytes.readUInt32LE(image + TRACK_TABLE_OFFSET + 4 * track);
  for (let left = bytes.readUInt16LE(record + RECORD_COUNT_OFFSET); left > 0; --left) {
    if (bytes[record + RECORD_SECTOR_OFFSET] === r) return record;
    record += RECORD_HEADER_SIZE + bytes.readUInt16LE(record + RECORD_DATA_SIZE_OFFSET);
  }
  throw new Error(`no sector ${r} on track ${track}`);
}
// The sample (or its first `size` bytes) with sectors as a failing drive
// dumps them: each of `damages`, [disk, track, sector, how], read with a
// data CRC error and wrong bytes ('bad'), in place of which the dumping
// tool wrote its filler ('filler'), or read soundly but otherwise
// ('other').
function dumpOf(damages, size = sample.length) {
  const bytes = Buffer.from(sample.subarray(0, size));
  for (const [disk, track, r, how] of damages) {
    const record = recordOf(bytes, disk === 'A' ? 0 : diskBOffset, track, r);
    const data = record + RECORD_HEADER_SIZE;
    if (how === 'bad') {
      bytes[record + RECORD_STATUS_OFFSET] = DATA_CRC_ERROR;
      bytes.fill(0x55, data, data + SECTOR_SIZE);
    } else if (how === 'filler') {
      for (let at = data; at < data + SECTOR_SIZE; at += FILLER.length) bytes.write(FILLER, at, 'latin1');
    } else {
      bytes.fill(0xaa, data, data + SECTOR_SIZE);
    }
  }
  return bytes;
}
// Three dumps of both disks, each damaged, whose sound sectors together
// make the sample; in a zip too. Two dumps of Disk A that neither read
// track 23, sector 5 (MAIN) soundly, and that read track 19, sector 3 (ED)
// soundly but not alike.
const DUMPS = ['dump1.d88', 'dump2.d88', 'dump3.d88'];
fs.writeFileSync(at('dump1.d88'), dumpOf([['A', 23, 5, 'bad'], ['B', 46, 2, 'bad']]));
fs.writeFileSync(at('dump2.d88'), dumpOf([['A', 19, 3, 'bad'], ['A', 23, 5, 'bad'], ['B', 46, 2, 'filler'], ['B', 45, 14, 'bad']]));
fs.writeFileSync(at('dump3.d88'), dumpOf([['A', 0, 7, 'bad'], ['B', 45, 14, 'filler']]));
fs.writeFileSync(at('dumps.zip'), fflate.zipSync(Object.fromEntries(DUMPS.map((name) => [name, fs.readFileSync(at(name))]))));
fs.writeFileSync(at('unread1.d88'), dumpOf([['A', 23, 5, 'bad']], diskBOffset));
fs.writeFileSync(at('unread2.d88'), dumpOf([['A', 23, 5, 'bad'], ['A', 19, 3, 'other']], diskBOffset));
fs.writeFileSync(at('boot-filler.d88'), withFiller(0, 0));
const CUT_SHORT_SIZE = 500000;
fs.writeFileSync(at('cut-short.d88'), sample.subarray(0, CUT_SHORT_SIZE));
run(d88gen, ['imd', at('A.imd'), 'A']);
// The sample under disk names that start as a zip does; an LZH archive.
const zipNamed = Buffer.from(sample);
zipNamed.write('PK\x03\x04', 0, 'latin1');
fs.writeFileSync(at('zip-named.d88'), zipNamed);
fs.writeFileSync(at('disks.lzh'), Buffer.concat([Buffer.from([0x20, 0x00]), Buffer.from('-lh5-', 'latin1'), Buffer.alloc(2000)]));
// The same disks with names that must show as text: Japanese in Shift_JIS
// ("テスト") and markup.
const named = Buffer.from(sample);
named.fill(0, 0, NAME_SIZE).set([0x83, 0x65, 0x83, 0x58, 0x83, 0x67], 0);
named.fill(0, diskBOffset, diskBOffset + NAME_SIZE).write('<b>bold</b>', diskBOffset, 'latin1');
fs.writeFileSync(at('named.d88'), named);

// A zip of `entries` ([name, bytes] pairs; names may repeat), stored, as
// any zip program would write it. A name given as bytes goes in as they are,
// not marked UTF-8, as zip programs on Japanese systems write Shift_JIS.
function storedZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, bytes] of entries) {
    const nameBytes = Buffer.isBuffer(name) ? name : Buffer.from(name, 'utf8');
    const flags = Buffer.isBuffer(name) ? 0 : 0x0800;
    const crc = zlib.crc32(bytes);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(flags, 6);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(bytes.length, 18);
    local.writeUInt32LE(bytes.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(flags, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(bytes.length, 20);
    central.writeUInt32LE(bytes.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, bytes);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + bytes.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// Disk A cut down to its first two tracks: a small image that is still
// Disk A, for zips of many images.
function smallDiskA() {
  const tracks = 2;
  const end = diskA.readUInt32LE(TRACK_TABLE_OFFSET + 4 * tracks);
  const small = Buffer.from(diskA.subarray(0, end));
  small.writeUInt32LE(end, DISK_SIZE_OFFSET);
  small.fill(0, TRACK_TABLE_OFFSET + 4 * tracks, TRACK_TABLE_OFFSET + 4 * TRACK_ENTRIES);
  return small;
}

function manyImagesZip(count) {
  const small = smallDiskA();
  const entries = {};
  for (let i = 0; i < count; ++i) entries[`disk-${String(i).padStart(4, '0')}.d88`] = small;
  return fflate.zipSync(entries);
}

// --- The browser --------------------------------------------------------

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
  // The one-file page, alone in a folder of its own.
  const alone = fs.mkdtempSync(path.join(work, 'alone-'));
  fs.copyFileSync(onePage, path.join(alone, 'd88cut.html'));
  origins.onePage = pathToFileURL(path.join(alone, 'd88cut.html')).href;
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});
after(async () => {
  await browser?.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// A page at `url` in a context of its own (a language, a screen, touch or
// a mouse) that fails the test on any script error or any request after it
// has loaded. `languages` overrides navigator.languages; `rewrite`, the
// source of a function, rewrites each JSON document the worker answers
// with, to show the page documents the programs do not make.
async function openPage(url, { locale = 'en-US', screen = DESKTOP, languages, rewrite } = {}) {
  const phone = screen === PHONE;
  const context = await browser.newContext({
    locale, viewport: screen, acceptDownloads: true, hasTouch: phone, isMobile: phone,
  });
  if (languages) {
    await context.addInitScript((list) => {
      Object.defineProperty(Navigator.prototype, 'languages', { get: () => list });
    }, languages);
  }
  if (rewrite) {
    await context.addInitScript((source) => {
      const rewriteReport = (0, eval)(`(${source})`);
      const Original = window.Worker;
      window.Worker = class extends Original {
        set onmessage(handler) {
          super.onmessage = (event) => {
            if (typeof event.data.report !== 'string') return handler(event);
            const report = JSON.parse(event.data.report);
            return handler({ data: { ...event.data, report: JSON.stringify(rewriteReport(report)) } });
          };
        }
        get onmessage() { return super.onmessage; }
      };
    }, rewrite.toString());
  }
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.picks === '0');
  page.on('request', (request) => {
    if (!/^(blob|data):/.test(request.url())) problems.push(`request: ${request.url()}`);
  });
  page.problems = problems;
  page.done = async () => {
    assert.deepEqual(problems, []);
    await context.close();
  };
  return page;
}

// Picks `files` and waits for the page to be done with them; the time it took.
async function pick(page, ...files) {
  const picks = Number(await page.getAttribute('body', 'data-picks'));
  const started = performance.now();
  await page.setInputFiles('#pick', files);
  await page.waitForFunction((n) => Number(document.body.dataset.picks) > n, picks, { timeout: 300000 });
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

const sectionOf = (page, name) => page.locator('section.file', { has: page.locator('h2', { hasText: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) }) });
const kinds = (page) => page.locator('section.file').evaluateAll((sections) => sections.map((s) => s.dataset.kind));
const headline = (section) => section.locator('.verdict .headline').textContent();
const verdictText = async (section) => (await section.locator('.verdict').innerText()).replace(/\n+/g, '\n');

// Each image card of the section for `name` says what native d88info's
// document says of the image: the disk, and of each file the bytes got and
// where its run stopped. (English words.)
async function expectNativeReport(page, name, input) {
  const native = nativeJson(input);
  const cards = await sectionOf(page, name).locator('li.image').all();
  assert.equal(cards.length, native.images.length, `${name}: images`);
  for (const [index, card] of cards.entries()) {
    const image = native.images[index];
    const disk = await card.locator('dl div').first().locator('dd').textContent();
    if (image.disk) assert.equal(disk, `Disk ${image.disk}`, `${name} #${index}`);
    else assert.match(disk, /^not Disk A or B: /, `${name} #${index}`);
    const cut = await card.locator('ul.cut li').allTextContents();
    assert.equal(cut.length, image.cut.length, `${name} #${index}: files`);
    for (const [i, entry] of image.cut.entries()) {
      assert.ok(cut[i].startsWith(`${entry.file}: ${en.format(entry.got)} of ${en.format(entry.size)} byte`), cut[i]);
      if (entry.stop) assert.ok(cut[i].includes(`track ${entry.stop.track}, sector ${entry.stop.sector}`), cut[i]);
      else assert.ok(!cut[i].includes('track'), cut[i]);
    }
  }
}

// A file a link offers, fetched as a person would.
async function download(link) {
  const [file] = await Promise.all([link.page().waitForEvent('download'), link.click()]);
  assert.equal(file.suggestedFilename(), await link.getAttribute('download'));
  return fs.readFileSync(await file.path());
}

async function downloads(section) {
  const files = new Map();
  for (const link of await section.locator('a[download]').all()) {
    files.set(await link.getAttribute('download'), await download(link));
  }
  return files;
}

// The files in the page's one zip of all files, in its order.
async function allFiles(page) {
  assert.equal(await page.locator(`a[download="${ALL_FILES_ZIP}"]`).count(), 1);
  const zip = fflate.unzipSync(await download(page.locator('#all-zip')));
  return new Map(Object.entries(zip).map(([name, bytes]) => [name, Buffer.from(bytes)]));
}

function assertSameFiles(offered, native, what) {
  assert.deepEqual([...offered.keys()].sort(), [...native.keys()].sort(), what);
  for (const [file, bytes] of native) assert.ok(bytes.equals(offered.get(file)), `${what}: ${file}`);
}

// The section for `name` shows native d88cut's lines and offers its files,
// one by one; the page's zip of all files holds them too.
async function expectNativeCut(page, name, input) {
  const native = nativeCut(input);
  assert.equal(native.status, 0);
  const section = sectionOf(page, name);
  assert.equal(await section.locator('pre.lines').textContent(), native.lines);
  assertSameFiles(await downloads(section), native.files, `${name} by its links`);
  assertSameFiles(await allFiles(page), native.files, `${name} in the zip of all`);
}

// --- Tests --------------------------------------------------------------

for (const origin of ['server', 'file', 'onePage']) {
  test(`from ${origin}: the demo sample and a zip of it give native d88cut's lines and files, and the report native d88info's`, async () => {
    const page = await openPage(origins[origin]);
    const took = await pick(page, at('sample.d88'));
    const reads = await page.getAttribute('section.file', 'data-reads');
    console.log(`# ${origin}: demo sample picked to links ready: ${took.toFixed(0)} ms, ${reads} slice reads`);
    assert.deepEqual(await kinds(page), ['whole']);
    await expectNativeReport(page, 'sample.d88', at('sample.d88'));
    await expectNativeCut(page, 'sample.d88', at('sample.d88'));
    await page.done();
    // A page of its own: Chromium holds back downloads from a page that has
    // started many.
    const second = await openPage(origins[origin]);
    await pick(second, at('sample.zip'));
    assert.deepEqual(await kinds(second), ['whole']);
    await expectNativeCut(second, 'sample.zip/sample.d88', at('sample.d88'));
    await second.done();
  });
}

test('d88cut.html is the whole page in one file, and its policy forbids every request', async () => {
  const html = fs.readFileSync(onePage, 'utf8');
  const { size } = fs.statSync(onePage);
  console.log(`# d88cut.html: ${size} bytes (${(size / MIB).toFixed(2)} MiB)`);
  assert.doesNotMatch(html, /<script src|<link rel="stylesheet"/);
  const policy = html.match(/http-equiv="Content-Security-Policy"\s+content="([^"]*)"/)[1];
  assert.doesNotMatch(policy, /'self'|'unsafe-inline'|'unsafe-eval'/);
  assert.match(policy, /default-src 'none'/);
  assert.match(policy, /connect-src 'none'/);
  for (const url of [origins.server, origins.onePage]) {
    const page = await openPage(url);
    const before = served;
    const outcomes = await page.evaluate(async () => {
      const tries = [
        () => fetch('index.html'),
        () => fetch('http://127.0.0.1:9/'),
        () => new Promise((resolve, reject) => {
          const image = new Image();
          image.onload = resolve;
          image.onerror = reject;
          image.src = 'http://127.0.0.1:9/x.png';
          document.body.append(image);
        }),
      ];
      const said = [];
      for (const attempt of tries) said.push(await attempt().then(() => 'sent', () => 'refused'));
      return said;
    });
    assert.deepEqual(outcomes, ['refused', 'refused', 'refused'], url);
    assert.equal(served, before);
    page.problems.length = 0;  // the refusals themselves
    await page.done();
  }
});

test('a dropped file\'s names show as text: Japanese decoded, markup not made', async () => {
  const page = await openPage(origins.server);
  await drop(page, at('named.d88'));
  assert.deepEqual(await page.locator('li.image h3').allTextContents(), ['Image #0: “テスト”', 'Image #1: “<b>bold</b>”']);
  assert.equal(await page.locator('#results b').count(), 0);
  assert.match(await page.locator('pre.lines').textContent(), /^Disk A を認識しました\.\n/);
  await page.done();
});

test('the four verdicts differ and say what happened and what to do', async () => {
  const page = await openPage(origins.server);
  // Disk B alone beside the damaged dump of Disk A: with the sample, which
  // holds Disk A too, the two would be combined, and the advice given once
  // for both (see the tests of dumps combined).
  await pick(page, at('B.d88'), at('damaged.d88'), at('other.d88'), at('notes.txt'));
  assert.deepEqual(await kinds(page), ['whole', 'damaged', 'other_disk', 'not_d88']);
  const said = {};
  for (const name of ['B.d88', 'damaged.d88', 'other.d88', 'notes.txt']) said[name] = await verdictText(sectionOf(page, name));
  assert.match(said['B.d88'], /^Disk B: all 2 of its files are whole\./);
  // Which files, in words, and that another dump may do better.
  assert.match(said['damaged.d88'], /^Disk A was found, but the dump is damaged: 3 of the 4 files are not whole\./);
  assert.match(said['damaged.d88'], /MAIN is full length, but the drive that made the dump could not read track 23, sector 5 \(data CRC error\)/);
  assert.match(said['damaged.d88'], /OP is incomplete, 768 of 1,792 bytes: track 14, sector 6 is missing from the image\./);
  assert.match(said['damaged.d88'], /ED is incomplete, 4,096 of 7,424 bytes: track 20, sector 1 holds only 100 of its 256 bytes\./);
  assert.match(said['damaged.d88'], /dump the disk again.*another dump may give sound bytes/s);
  assert.doesNotMatch(said['damaged.d88'], /DRIVER/);
  assert.match(said['other.d88'], /^This is a D88 file, but it holds no image of Disk A or Disk B of the set/);
  assert.match(said['other.d88'], /Image #0 \(“SAMPLE A”\) is another disk/);
  assert.match(said['notes.txt'], /^This is not a D88 disk image\.\nIt holds only 17 bytes, too few for a D88 header\./);
  // The status sums up all four, and the files that came of them.
  assert.equal(await page.locator('#status').textContent(),
               '3 of the 6 files of Disk A and Disk B are not whole: the dump is damaged. ' +
               '4 files read: 1 whole, 1 damaged, 1 of another disk, 1 not a D88 file.');
  // Focus went to the last verdict.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'verdict-3');
  await page.done();
});

test('Disk A and Disk B as two files, and in one zip, give one zip of the six files native d88cut writes', async () => {
  const native = nativeCut(at('sample.d88'));
  const order = [...native.lines.matchAll(/^cutting \.\.\. (\S+)$/gm)].map((m) => m[1]);
  const page = await openPage(origins.server);
  for (const files of [[at('A.d88'), at('B.d88')], [at('AB.zip')]]) {
    await pick(page, ...files);
    assert.deepEqual(await kinds(page), ['whole', 'whole']);
    assert.match(await page.locator('#status').textContent(), /^All 6 files of Disk A and Disk B are whole\./);
    const offered = await allFiles(page);
    assertSameFiles(offered, native.files, files.join(' '));
    assert.deepEqual([...offered.keys()], order, 'in the order d88cut cut them');
  }
  // Two dumps of one disk are combined as d88merge combines them (no longer
  // the later file's replacing the earlier's, as d88cut run on each in one
  // folder leaves them): the files are d88cut's from the merged file.
  for (const files of [[at('damaged.d88'), at('sample.d88')], [at('sample.d88'), at('damaged.d88')]]) {
    await pick(page, ...files);
    assertSameFiles(await allFiles(page), nativeCut(nativeMerge(...files).path).files, files.join(' with '));
  }
  // One disk alone: the status says which is missing.
  await pick(page, at('A.d88'));
  assert.equal(await page.locator('#status').textContent(),
               'All 4 files of Disk A are whole. Disk B was not among the chosen files: choose its image too to get every file.');
  await page.done();
});

test('a zip\'s entries are taken by their place in it: two of one name, one named with a NUL byte; Shift_JIS names read', async () => {
  // "ディスク.d88" in Shift_JIS.
  const shiftJisName = Buffer.concat([Buffer.from([0x83, 0x66, 0x83, 0x42, 0x83, 0x58, 0x83, 0x4e]), Buffer.from('.d88')]);
  const nulName = Buffer.from('cut\0short.d88', 'latin1');
  fs.writeFileSync(at('twice.zip'), storedZip([['disk.d88', diskB], ['readme.txt', Buffer.from('hello\n')],
                                               ['disk.d88', diskA], [shiftJisName, other],
                                               [nulName, sample.subarray(0, CUT_SHORT_SIZE)]]));
  const page = await openPage(origins.server);
  await pick(page, at('twice.zip'));
  const sections = page.locator('section.file');
  assert.deepEqual(await sections.locator('h2').allTextContents(),
                   ['twice.zip/disk.d88', 'twice.zip/disk.d88', 'twice.zip/ディスク.d88', 'twice.zip/cut\0short.d88', 'twice.zip']);
  assert.deepEqual(await kinds(page), ['whole', 'whole', 'other_disk', 'cut_short', undefined]);
  assert.deepEqual(await sections.locator('li.image dl div:first-child dd').allTextContents(),
                   ['Disk B', 'Disk A', 'not Disk A or B: no mark of the set', 'not Disk A or B: no mark of the set',
                    'Disk A', 'Disk B']);
  assert.match(await sections.nth(4).textContent(), /not disk images: readme\.txt\.$/);
  // d88cut names the entry as the page does, its NUL as U+FFFD.
  assert.match(await sections.nth(3).locator('pre.lines').textContent(),
               /^d88cut: twice\.zip\/cut\ufffdshort\.d88: the file is cut short: it ends inside image #1 \(Disk B\)$/m);
  // The three entries of the set's disks are dumps of them, combined.
  assertSameFiles(await allFiles(page), nativeCut(nativeMerge(at('B.d88'), at('A.d88'), at('cut-short.d88')).path).files, 'all');
  await page.done();
});

test('a zip of many disk images is read in time proportional to its entries', async () => {
  const page = await openPage(origins.server);
  const times = {};
  // Dumps of Disk A, all combined.
  for (const count of [250, 1000]) {
    fs.writeFileSync(at(`many-${count}.zip`), manyImagesZip(count));
    times[count] = await pick(page, at(`many-${count}.zip`));
    assert.equal(await page.locator('section.file[data-kind]').count(), count);
    assert.equal(await combinedOf(page).locator('h2').textContent(), `The ${en.format(count)} dumps combined`);
    console.log(`# zip of ${count} disk images, combined: ${times[count].toFixed(0)} ms`);
  }
  const ratio = times[1000] / times[250];
  console.log(`# 1000 / 250 images: ${ratio.toFixed(2)} times the time (4 if linear, 16 if quadratic)`);
  assert.ok(ratio < 8, `ratio ${ratio}`);
  // Images of no disk of the set, a header each, as a collection holds
  // other disks: figures only.
  const header = Buffer.alloc(HEADER_SIZE);
  header.writeUInt32LE(HEADER_SIZE, DISK_SIZE_OFFSET);
  for (const count of [1000, 3000]) {
    const entries = {};
    for (let i = 0; i < count; ++i) entries[`other-${String(i).padStart(4, '0')}.d88`] = header;
    fs.writeFileSync(at(`headers-${count}.zip`), fflate.zipSync(entries));
    const took = await pick(page, at(`headers-${count}.zip`));
    assert.equal(await page.locator('section.file[data-kind="other_disk"]').count(), count);
    console.log(`# zip of ${count} header-only images: ${took.toFixed(0)} ms`);
  }
  await page.done();
});

test('the page in Japanese and in English: from the browser\'s languages, by the switch, remembered', async () => {
  const cases = [
    [{ locale: 'ja-JP' }, 'ja'],
    [{ locale: 'en-US' }, 'en'],
    [{ languages: ['fr-FR', 'ja', 'en-US'] }, 'ja'],
    [{ languages: ['en-GB', 'ja-JP'] }, 'en'],
    [{ languages: ['de-DE'] }, 'en'],
  ];
  for (const [options, expected] of cases) {
    const page = await openPage(origins.server, options);
    assert.equal(await page.getAttribute('html', 'lang'), expected, JSON.stringify(options));
    await page.done();
  }

  const page = await openPage(origins.server, { locale: 'ja-JP' });
  await pick(page, at('sample.d88'), at('damaged.d88'), at('other.d88'), at('notes.txt'));
  await openAllDetails(page);
  await expectOwnWords(page, 'ja');
  assert.equal(await page.locator('label[for="pick"]').textContent(), 'ディスクイメージを選ぶ…');
  assert.match(await headline(sectionOf(page, 'sample.d88')), /^Disk A と Disk B の 6 ファイルすべてを、欠けなく取り出せました。/);
  // d88cut's lines as d88cut prints them in the page's language, and in
  // the other one once the person switches to it.
  const lines = () => sectionOf(page, 'damaged.d88').locator('pre.lines').textContent();
  const japanese = nativeCutIn('ja', at('damaged.d88')).lines;
  assert.match(japanese, /^d88cut: OP: 1792 バイトのうち 768 バイトしか読めませんでした$/m);
  assert.equal(await lines(), japanese);
  await page.click('button[lang="en"]');
  assert.equal(await page.getAttribute('html', 'lang'), 'en');
  assert.equal(await page.getAttribute('button[lang="en"]', 'aria-pressed'), 'true');
  await expectOwnWords(page, 'en');
  assert.equal(await lines(), nativeCut(at('damaged.d88')).lines);
  assert.match(await lines(), /^d88cut: OP: only 768 of 1792 bytes could be read$/m);
  assert.match(await headline(sectionOf(page, 'sample.d88')), /^All 6 files of Disk A and Disk B are whole\./);
  // Remembered over the browser's language.
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.picks === '0');
  page.problems.length = 0;  // the reload's own requests
  assert.equal(await page.getAttribute('html', 'lang'), 'en');
  await page.locator('button[lang="ja"]').focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('html', 'lang'), 'ja');
  assert.equal(await page.title(), 'd88cut: 2 枚組ディスクのファイルを D88 イメージから取り出す');
  await page.done();
});

async function openAllDetails(page) {
  await page.evaluate(() => { for (const details of document.querySelectorAll('details')) details.open = true; });
}

// The page's own words are all of `language`: what is left of the page's
// text without the file's words (names, d88cut's lines), the names of the
// set's disks and files, and the other language's switch.
async function expectOwnWords(page, language) {
  const text = await page.evaluate(() => {
    const copy = document.body.cloneNode(true);
    for (const node of copy.querySelectorAll('h2.name, pre.lines, .file-name, [data-language], noscript')) node.remove();
    return copy.innerText ?? copy.textContent;
  });
  const own = text
      .replace(/[“「][^”」]*[”」]/g, '')
      .replace(/\b(d88cut|d88info|Disk [AB]|D88|ImageDisk|zip|LZH|CAB|7z|RAR|CRC|ID|[KMG]iB|0x[0-9A-F]+|DRIVER|MAIN|OP|ED|PLANET|DEMO2)\b/g, '')
      .replace(/[\w-]*\.(d88|d77|88d|d68|1dd|2d|imd|zip|txt)\b/g, '');
  if (language === 'ja') {
    assert.doesNotMatch(own, /[A-Za-z]{2,}/, own.match(/.{0,30}[A-Za-z]{2,}.{0,30}/)?.[0]);
  } else {
    assert.doesNotMatch(own, /[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]/, own.match(/.{0,30}[\u3000-\u30ff\u4e00-\u9fff].{0,30}/)?.[0]);
  }
}

test('axe-core finds no violation on a desktop and a phone screen, empty and after each kind of file', async () => {
  for (const screen of [DESKTOP, PHONE]) {
    for (const locale of ['en-US', 'ja-JP']) {
      const page = await openPage(origins.server, { screen, locale });
      const where = `${screen.width}x${screen.height} ${locale}`;
      await expectAccessible(page, `${where}, empty`);
      for (const files of [['sample.d88'], ['damaged.d88'], ['notes.txt'], DUMPS]) {
        await pick(page, ...files.map(at));
        await expectAccessible(page, `${where}, ${files}`);
        await openAllDetails(page);
        await expectAccessible(page, `${where}, ${files}, details open`);
      }
      await page.done();
    }
  }
});

async function expectAccessible(page, what) {
  await page.evaluate(axeSource);
  const result = await page.evaluate((tags) => axe.run(document, { runOnly: { type: 'tag', values: tags } }), AXE_TAGS);
  const violations = result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  assert.deepEqual(violations, [], what);
  // Nothing lies outside the screen sideways, and the page does not scroll
  // sideways; everything one taps or clicks is at least 24 by 24 pixels.
  const layout = await page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const outside = [...document.querySelectorAll('body *')]
        .filter((node) => node.getClientRects().length > 0)
        .filter((node) => { const box = node.getBoundingClientRect(); return box.left < -0.5 || box.right > width + 0.5; })
        .map((node) => node.tagName + (node.id ? `#${node.id}` : '') + (node.className ? `.${node.className}` : ''));
    const small = [...document.querySelectorAll('a[href], button, input, summary')]
        .filter((node) => node.getClientRects().length > 0)
        .filter((node) => { const box = node.getBoundingClientRect(); return box.width < 24 || box.height < 24; })
        .map((node) => node.outerHTML.slice(0, 80));
    return { scrolls: document.documentElement.scrollWidth > width, outside, small };
  });
  assert.deepEqual(layout, { scrolls: false, outside: [], small: [] }, what);
}

test('on a phone the drop sentence is not shown; with a mouse it is', async () => {
  for (const [screen, shown] of [[PHONE, false], [DESKTOP, true]]) {
    const page = await openPage(origins.server, { screen });
    assert.equal(await page.locator('.drop-hint').isVisible(), shown, `${screen.width}`);
    await page.done();
  }
});

test('the keyboard alone reaches the picker, the language switch, every download and Save into a folder', async () => {
  const page = await openPage(origins.server);
  for (const files of [['A.d88', 'B.d88'], DUMPS]) {
    await pick(page, ...files.map(at));
    const reached = new Set();
    await page.evaluate(() => document.activeElement.blur());
    for (let i = 0; i < 60; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => {
        const node = document.activeElement;
        return node.id || node.getAttribute('lang') || node.tagName;
      }));
    }
    const wanted = ['pick', 'ja', 'en', 'all-zip', 'save-folder',
                    ...await page.locator('a.download').evaluateAll((links) => links.map((a) => a.id))];
    for (const id of wanted) assert.ok(reached.has(id), `${files}: ${id} by Tab: ${[...reached]}`);
  }
  await page.done();
});

test('a file that changes while it is read: the page shows what was read and says what was not', async () => {
  const page = await openPage(origins.server);
  // A file whose first part, Disk A, reads, and whose rest, Disk B, was
  // replaced on disk after the file was picked: the browser refuses to read
  // it (NotReadableError), as it does a picked file that changed.
  const picks = Number(await page.getAttribute('body', 'data-picks'));
  await page.evaluate(async ([a, b]) => {
    const bytes = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const folder = await navigator.storage.getDirectory();
    const handle = await folder.getFileHandle('B.d88', { create: true });
    let writable = await handle.createWritable();
    await writable.write(bytes(b));
    await writable.close();
    const before = await handle.getFile();
    writable = await handle.createWritable();
    await writable.write(new Uint8Array(10));
    await writable.close();
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes(a), before], 'changing.d88'));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [diskA.toString('base64'), diskB.toString('base64')]);
  await page.waitForFunction((n) => Number(document.body.dataset.picks) > n, picks);
  const section = sectionOf(page, 'changing.d88');
  assert.equal(await section.getAttribute('data-kind'), 'whole');
  const said = await verdictText(section);
  assert.match(said, /^Disk A: all 4 of its files are whole\./);
  assert.match(said, new RegExp(`Reading stopped at byte ${en.format(diskA.length)}: the browser could not read the file from there`));
  assert.match(said, /changed while the page read it: choose it again/);
  assertSameFiles(await downloads(section), nativeCut(at('A.d88')).files, 'what was read');
  // The page goes on.
  await pick(page, at('sample.d88'));
  assert.deepEqual(await kinds(page), ['whole']);
  await page.done();
});

test('documents the programs may give: an image that could not be read again, a file that is no D88 by the reader\'s judgement, a raw 2D image; and one they do not', async () => {
  const cases = [
    [(report) => {
      report.files[0].images[1] = { index: 1, error: { code: 'header_unreadable' } };
      report.files[0].error = { code: 'read_error', offset: 1234, reason: 'gone' };
      return report;
    }, 'whole', [/^Disk A: all 4 of its files are whole\./m, /The header of image #1 could not be read again/,
                 /Reading stopped at byte 1,234: the browser could not read the file from there \(gone\)/]],
    [(report) => {
      Object.assign(report.files[0], { format: null, problem: { code: 'bad_write_protect', byte: 0x55 }, images: [] });
      return report;
    }, 'not_d88', [/^This is not a D88 disk image\.\nIts header's write-protect byte is 0x55, which no D88 header holds\./]],
    [(report) => {
      Object.assign(report.files[0], { format: null, problem: { code: 'bad_track_offset', track: 3, track_offset: 99, disk_size: 4000 }, images: [] });
      return report;
    }, 'not_d88', [/Its track table puts track 3 at byte 99, outside the disk of 4,000 bytes\./]],
    [(report) => {
      Object.assign(report.files[0], { format: null, problem: null, images: [], error: { code: 'cannot_open', offset: null, reason: 'Permission denied' } });
      return report;
    }, 'failed', [/^The file could not be read\./, /The file could not be opened \(Permission denied\)\./]],
    [(report) => {
      report.files[0].format = 'raw_2d';
      return report;
    }, 'whole', [/^All 6 files of Disk A and Disk B are whole\./]],
    // Not what the programs write: the page says it cannot show it.
    [(report) => {
      report.files[0].images = [null];
      return report;
    }, 'failed', [/^The page could not show what it found in this file\./]],
  ];
  for (const [rewrite, kind, sentences] of cases) {
    const page = await openPage(origins.server, { rewrite });
    await pick(page, at('sample.d88'));
    const section = sectionOf(page, 'sample.d88');
    assert.equal(await section.getAttribute('data-kind'), kind, rewrite.toString());
    const said = await verdictText(section);
    for (const sentence of sentences) assert.match(said, sentence);
    if (rewrite.toString().includes('raw_2d')) {
      assert.match(await section.locator('details p').first().textContent(), /^raw 2D image: /);
    }
    await page.done();
  }
});

test('a raw 2D image, picked and in a zip, gives native d88cut\'s lines and files and native d88info\'s report', async () => {
  const page = await openPage(origins.server);
  await pick(page, at('A.2d'));
  assert.deepEqual(await kinds(page), ['whole']);
  const section = sectionOf(page, 'A.2d');
  assert.match(await verdictText(section), /^Disk A: all 4 of its files are whole\./);
  assert.equal(await section.locator('details p').first().textContent(), 'raw 2D image: 327,680 bytes, 1 image.');
  await expectNativeReport(page, 'A.2d', at('A.2d'));
  await expectNativeCut(page, 'A.2d', at('A.2d'));
  await page.done();
  const second = await openPage(origins.server);
  await pick(second, at('raw.zip'));
  assert.deepEqual(await kinds(second), ['whole', 'whole']);
  for (const name of ['raw.zip/A.2d', 'raw.zip/disk.bin']) {
    const entry = sectionOf(second, name);
    assert.equal(await entry.locator('pre.lines').textContent(), nativeCut(at('A.2d')).lines, name);
  }
  // Two dumps of Disk A: combined, their files are those of the merged
  // file, which is d88merge's D88 file of the raw image.
  fs.copyFileSync(at('A.2d'), at('disk.bin'));
  const { files, merged } = await combinedFiles(second);
  assertSameFiles(files, nativeCut(at('A.2d')).files, 'raw.zip combined');
  assert.ok(merged.equals(nativeMerge(at('A.2d'), at('disk.bin')).bytes), 'raw.zip combined: the merged D88 file');
  assertSameFiles(await allFiles(second), nativeCut(at('A.2d')).files, 'raw.zip in the zip of all');
  await second.done();
});

test('a damaged dump: its bad, short and missing sectors as native d88info finds them, d88cut\'s lines and files', async () => {
  const page = await openPage(origins.server);
  await pick(page, at('damaged.d88'));
  await expectNativeReport(page, 'damaged.d88', at('damaged.d88'));
  await expectNativeCut(page, 'damaged.d88', at('damaged.d88'));
  await page.done();
});

// The page's section of the dumps combined, and the files it offers one by
// one (the merged file apart).
const combinedOf = (page) => page.locator('section.combined');
async function combinedFiles(page) {
  const files = await downloads(combinedOf(page));
  const merged = files.get('merged.d88');
  files.delete('merged.d88');
  return { files, merged };
}

test('three damaged dumps picked, and in one zip, are combined as d88merge combines them: the six files whole, the merged D88 file d88merge\'s', async () => {
  const native = nativeCut(at('sample.d88'));
  const merged = nativeMerge(...DUMPS.map(at));
  assert.equal(merged.json.whole, true);
  for (const [pickFiles, names] of [[DUMPS.map(at), DUMPS], [[at('dumps.zip')], DUMPS.map((name) => `dumps.zip/${name}`)]]) {
    const page = await openPage(origins.server);
    await pick(page, ...pickFiles);
    // Each dump is damaged by itself; its verdict says so, and leaves the
    // advice to the dumps combined.
    assert.deepEqual(await kinds(page), ['damaged', 'damaged', 'damaged']);
    for (const name of names) {
      const said = await verdictText(sectionOf(page, name));
      assert.match(said, /^Disk A and Disk B were found, but the dump is damaged/, name);
      assert.match(said, /It was combined with the other dumps chosen: what they give together is above\.$/, name);
      assert.equal(await sectionOf(page, name).locator('a[download]').count(), 0, `${name}: no files of its own`);
    }
    assert.equal(await combinedOf(page).getAttribute('data-kind'), 'whole');
    assert.equal(await combinedOf(page).locator('h2').textContent(), 'The 3 dumps combined');
    const quoted = `“${names[0]}”, “${names[1]}” and “${names[2]}”`;
    assert.equal(await verdictText(combinedOf(page)),
                 `Disk A: 3 dumps combined (${quoted}); all 4 of its files are whole.\n` +
                 `Disk B: 3 dumps combined (${quoted}); all 2 of its files are whole.\n` +
                 'Download the files below, and the combined disk image if you like.');
    assert.equal(await page.locator('#status').textContent(), 'All 6 files of Disk A and Disk B are whole. 3 dumps were combined. 3 files read: 3 damaged.');
    assert.doesNotMatch(await page.locator('main').innerText(), /dump the disk again/);
    // The sectors each dump gave, as d88merge counts them.
    assert.deepEqual(await combinedOf(page).locator('ol.dumps li').allTextContents(),
                     merged.json.disks.flatMap((disk) => disk.dumps.map((dump, k) =>
                       `${names[k]}${dump.image > 0 ? `, image #${dump.image}` : ''}: ${en.format(dump.sectors)} sector${dump.sectors === 1 ? '' : 's'}`)));
    const offered = await combinedFiles(page);
    assertSameFiles(offered.files, native.files, `${pickFiles} one by one`);
    assert.ok(offered.merged.equals(merged.bytes), `${pickFiles}: the merged D88 file`);
    assertSameFiles(await allFiles(page), native.files, `${pickFiles} in the zip of all`);
    assert.equal(await combinedOf(page).locator('pre.lines').textContent(), nativeCut(merged.path).lines);
    await page.click('button[lang="ja"]');
    const japanese = `3 個の吸い出し（「${names[0]}」、「${names[1]}」、「${names[2]}」）を合わせて`;
    assert.deepEqual(await combinedOf(page).locator('.headline').allTextContents(),
                     [`Disk A: ${japanese}、4 ファイルすべてを欠けなく取り出せました。`, `Disk B: ${japanese}、2 ファイルすべてを欠けなく取り出せました。`]);
    assert.match(await page.locator('#status').textContent(), /3 個の吸い出しを合わせました。/);
    await expectOwnWords(page, 'ja');
    await page.done();
  }
});

test('dumps combined that hold no sound copy of a sector, and disagree on another: never called whole, the tracks to read again, the advice once', async () => {
  const inputs = [at('unread1.d88'), at('unread2.d88')];
  const merged = nativeMerge(...inputs);
  assert.deepEqual(merged.json.disks[0].reread, [{ cylinder: 11, head: 1 }]);
  const page = await openPage(origins.server);
  await pick(page, ...inputs);
  const section = combinedOf(page);
  assert.equal(await section.getAttribute('data-kind'), 'damaged');
  assert.equal(await verdictText(section),
               'Disk A: 2 dumps combined (“unread1.d88” and “unread2.d88”); 1 of its 4 files is not whole, and the dumps disagree on 1 sector.\n' +
               'MAIN is not whole: no dump holds a sound copy of track 23, sector 5 (data CRC error).\n' +
               'The dumps read track 19, sector 3 soundly but not alike: the version of “unread1.d88” went out; “unread2.d88” holds another.\n' +
               'What to do: dump Disk A again, at least cylinder 11, head 1, with another drive or after cleaning the drive\'s heads if you can; ' +
               'then choose the new dump together with these, and the page combines them all. Where the dumps disagree, the version most of them hold ' +
               'went out, the earliest one\'s on a tie: another dump of the disk would show which is right. Meanwhile the files below hold what the dumps ' +
               'give together, and the combined disk image keeps each sector no dump read soundly marked as such.');
  assert.equal(await page.locator('#status').textContent(),
               '1 of the 4 files of Disk A is not whole: no dump read some of its sectors soundly. 2 dumps were combined. ' +
               'Disk B was not among the chosen files: choose its image too to get every file. 2 files read: 2 damaged.');
  // The advice, once for the whole pick.
  assert.equal((await page.locator('main').innerText()).match(/dump (Disk A|the disk) again/g).length, 1);
  const offered = await combinedFiles(page);
  assert.ok(offered.merged.equals(merged.bytes), 'the merged D88 file');
  assertSameFiles(offered.files, nativeCut(merged.path).files, 'the files of the merged file');
  await page.click('button[lang="ja"]');
  const japanese = await verdictText(section);
  assert.match(japanese, /^Disk A: 2 個の吸い出し（「unread1\.d88」、「unread2\.d88」）を合わせても、4 ファイルのうち 1 ファイルが完全ではありません。吸い出しによって内容が食い違うセクタが 1 個あります。/);
  assert.match(japanese, /MAIN は完全ではありません。トラック 23 セクタ 5（データ CRC エラー）をどの吸い出しも正しく読めていません。/);
  assert.match(japanese, /Disk A（少なくともシリンダ 11 ヘッド 1）をもう一度吸い出してください。/);
  await expectOwnWords(page, 'ja');
  await page.done();
});

test('dumps that d88merge cannot merge: the page says why, and gives each dump\'s files as before', async () => {
  // Two hostile dumps of Disk A whose long tracks hold different IDs: merged,
  // a track would hold more records than a D88 track can.
  run(d88gen, ['hostile', at('hostile1.d88')]);
  const other = fs.readFileSync(at('hostile1.d88'));
  const track = other.readUInt32LE(TRACK_TABLE_OFFSET);
  for (let record = track, left = other.readUInt16LE(track + RECORD_COUNT_OFFSET); left > 0; --left) {
    const size = other.readUInt16LE(record + RECORD_DATA_SIZE_OFFSET);
    if (size === 0) other[record] -= 1;  // a cylinder no other record has
    record += RECORD_HEADER_SIZE + size;
  }
  fs.writeFileSync(at('hostile2.d88'), other);
  const inputs = [at('hostile1.d88'), at('hostile2.d88')];
  const refused = spawnSync(d88merge, ['-o', at('never.d88'), ...inputs]);
  assert.equal(refused.status, 1);
  assert.match(refused.stderr.toString(), /track 0 of the dumps holds more sector records than a D88 track can/);
  const page = await openPage(origins.server);
  await pick(page, ...inputs);
  assert.equal(await combinedOf(page).getAttribute('data-kind'), 'failed');
  assert.equal(await verdictText(combinedOf(page)),
               'The 2 dumps could not be combined: on track 0 they hold more sector records than a D88 track can.\n' +
               'The files below are those of each dump, a later one\'s replacing an earlier one\'s, as d88cut leaves them in one folder.');
  assert.equal(await page.locator('#status').textContent(), 'All 4 files of Disk A are whole. Disk B was not among the chosen files: choose its image too to get every file. 2 files read: 2 whole.');
  const native = nativeCut(...inputs);
  assertSameFiles(await downloads(sectionOf(page, 'hostile2.d88')), native.files, 'the later dump\'s files');
  assertSameFiles(await allFiles(page), native.files, 'in the zip of all');
  assert.match(await verdictText(sectionOf(page, 'hostile1.d88')), /Download them below\.$/);
  await page.done();
});

test('a sector the dumping tool could not read, a file cut short, an ImageDisk file: each its verdict, native d88cut\'s lines and files, native d88info\'s report', async () => {
  const cases = [
    // A sector of filler is no sound sector, though the file is full length.
    ['filler.d88', 'damaged', [
      /^Disk A and Disk B were found, but the dump is damaged: 1 of the 6 files is not whole\./,
      /^MAIN is full length, but the dumping tool could not read track 23, sector 1 and put its filler text there instead: those bytes are not the disk's\.$/m,
      /What to do: dump the disk again/,
    ], /MAIN は長さは揃っていますが、吸い出しツールがトラック 23 セクタ 1 を読めず、代わりの文字列を書き込んでいます。その部分はディスクのデータではありません。/],
    // Get it again, not dump it again.
    ['cut-short.d88', 'cut_short', [
      /^This file is cut short: it ends inside image #1 \(Disk B\), with only 151,152 of its 348,848 bytes\. 2 of the 6 files of Disk A and Disk B are not whole\./,
      /^PLANET could not be cut at all: tracks 45 \(sectors 14–16\) and 46 \(sectors 1–5\) are missing from the image\.$/m,
      /What to do: most likely a download or copy of the file stopped early\. Get it again/,
    ], /^このファイルは途中で切れています。イメージ #1（Disk B）の 348,848 バイトのうち、151,152 バイトしか入っていません。/],
    ['A.imd', 'whole', [/^Disk A: all 4 of its files are whole\./], /^Disk A です。4 ファイルすべてを、欠けなく取り出せました。/],
    // Disk B's files are whole; of the image that is no disk of the set, the
    // page says that its boot sector could not be read.
    ['boot-filler.d88', 'whole', [
      /^Disk B: all 2 of its files are whole\./,
      /^Image #0 \(“SAMPLE A”\): the dumping tool could not read its boot sector \(it holds the tool's filler text\), so which disk it is cannot be told\.$/m,
      /If an image whose boot sector could not be read should be Disk A or Disk B, dump that disk again\./,
    ], /イメージ #0「SAMPLE A」は、吸い出しツールがブートセクタを読めず、代わりの文字列が入っています。/],
  ];
  for (const [name, kind, sentences, japanese] of cases) {
    const page = await openPage(origins.server);
    await pick(page, at(name));
    const section = sectionOf(page, name);
    assert.equal(await section.getAttribute('data-kind'), kind, name);
    const said = await verdictText(section);
    for (const sentence of sentences) assert.match(said, sentence, name);
    if (kind === 'cut_short') assert.doesNotMatch(said, /dump the disk again/);
    await expectNativeReport(page, name, at(name));
    await expectNativeCut(page, name, at(name));
    await page.click('button[lang="ja"]');
    assert.match(await verdictText(section), japanese, name);
    if (kind === 'cut_short') assert.doesNotMatch(await verdictText(section), /もう一度吸い出して/);
    await page.done();
  }
  // Together they are dumps of the same disks, combined (each file was from
  // the last file that writes it, as d88cut leaves them in one folder, before
  // the page combined dumps): what one lacks another holds.
  const page = await openPage(origins.server);
  await pick(page, at('cut-short.d88'), at('filler.d88'));
  assert.equal(await page.locator('#status').textContent(),
               'All 6 files of Disk A and Disk B are whole. 2 dumps were combined. ' +
               '2 files read: 1 damaged, 1 cut short. 1 file is cut short: get it again.');
  await pick(page, at('filler.d88'), at('cut-short.d88'), at('A.imd'));
  assert.equal(await page.locator('#status').textContent(),
               'All 6 files of Disk A and Disk B are whole. 3 dumps were combined. 3 files read: 1 whole, 1 damaged, 1 cut short. ' +
               '1 file is cut short: get it again.');
  assertSameFiles(await allFiles(page), nativeCut(nativeMerge(at('filler.d88'), at('cut-short.d88'), at('A.imd')).path).files, 'all three');
  assert.equal(await sectionOf(page, 'A.imd').locator('details p').first().textContent(), 'ImageDisk file: 330,691 bytes, 1 image.');
  await page.done();
});

test('the corpus: each image recognised or not as native d88info says', { skip: !fs.existsSync(corpusDir) && 'no corpus' }, async () => {
  const images = fs.readdirSync(corpusDir).filter((name) => /\.(d88|d77)$/i.test(name)).sort();
  const page = await openPage(origins.file);
  await pick(page, ...images.map((name) => path.join(corpusDir, name)));
  for (const name of images) await expectNativeReport(page, name, path.join(corpusDir, name));
  await page.done();
});

test('bad input gets its verdict, and the page goes on to the next file', async () => {
  fs.writeFileSync(at('manual.d88'), 'A text that is long enough to fill an image header. '.repeat(40));
  fs.writeFileSync(at('empty.d88'), '');
  fs.writeFileSync(at('cut.d88'), diskA.subarray(0, 200000));
  fs.writeFileSync(at('texts.zip'), fflate.zipSync({ 'readme.txt': fflate.strToU8('no disk here\n'.repeat(100)) }));
  const sampleZip = fs.readFileSync(at('sample.zip'));
  fs.writeFileSync(at('cut.zip'), sampleZip.subarray(0, sampleZip.length >> 1));
  // Deflated data garbled behind an intact directory.
  const packed = fflate.zipSync({ 'sample.d88': sample }, { level: 6 });
  packed.fill(0xff, 100, 400);
  fs.writeFileSync(at('garbled.zip'), packed);
  // Several GB, all zeros but a zip's first bytes, in no time and no room:
  // sparse files.
  for (const [name, start] of [['huge.d88', ''], ['huge.zip', 'PK\x03\x04']]) {
    fs.writeFileSync(at(name), start, 'latin1');
    fs.truncateSync(at(name), 5 * 1024 * MIB);
  }
  // A D88 file by its bytes, whatever its name; a zip by its name that is
  // neither.
  fs.copyFileSync(at('sample.d88'), at('disks.zip'));
  fs.copyFileSync(at('notes.txt'), at('notes.zip'));
  const cases = [
    ['notes.txt', 'not_d88', /^This is not a D88 disk image\.\nIt holds only 17 bytes, too few for a D88 header\./],
    ['manual.d88', 'not_d88', /^This is not a D88 disk image\.\nIts header's write-protect byte is 0x20, which no D88 header holds\./],
    ['cut.d88', 'cut_short', /^This file is cut short: it ends inside image #0 \(Disk A\), with only 200,000 of its 348,848 bytes\. The 4 files of Disk A in it are whole\./],
    ['empty.d88', 'not_d88', /^This is not a D88 disk image\.\nThe file is empty\./],
    ['texts.zip', 'failed', /^The one file in this zip is not a disk image\./],
    ['cut.zip', 'failed', /^This zip file is damaged or cut short: its list of files cannot be read\./],
    ['garbled.zip/sample.d88', 'failed', /^This file in the zip is damaged: it does not unpack to what the zip says it holds\./],
    ['huge.d88', 'not_d88', /^This is not a D88 disk image\.\nIts header gives a disk size of 0 bytes, too small for any disk\./],
    ['huge.zip', 'failed', /^This zip file is 5\.0 GiB: the page reads zip files of at most 256\.0 MiB\./],
    ['disks.zip', 'whole', /^All 6 files of Disk A and Disk B are whole\./],
    ['notes.zip', 'failed', /^This file is named as a zip file, but it is not one that can be read\./],
    // It starts as a zip does, but is a D88 file.
    ['zip-named.d88', 'whole', /^All 6 files of Disk A and Disk B are whole\./],
    ['disks.lzh', 'not_d88', /^This is an LZH archive, not a disk image: the page does not unpack it\.\nUnpack it first on your computer, then choose the disk images in it\./],
  ];
  const page = await openPage(origins.server);
  for (const [name, kind, sentence] of cases) {
    await pick(page, at(name.replace(/\/.*/, '')));
    assert.deepEqual(await kinds(page), [kind], name);
    assert.match(await verdictText(sectionOf(page, name)), sentence);
  }
  await pick(page, at('sample.d88'));
  assert.deepEqual(await kinds(page), ['whole']);
  await page.done();
  // What the D88 file that starts as a zip does gives is what d88cut gives.
  const second = await openPage(origins.server);
  await pick(second, at('zip-named.d88'));
  await expectNativeCut(second, 'zip-named.d88', at('zip-named.d88'));
  await second.done();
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
  assert.equal(await section.getAttribute('data-kind'), 'other_disk');
  assert.match(await section.locator('li.image dd').first().textContent(), /^not Disk A or B: no boot sector$/);
  await page.done();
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
  await pick(page, at('A.d88'), at('B.d88'));
  await page.click('#save-folder');
  await page.waitForSelector('.saved:has-text("Saved 6 files")');
  const saved = await page.evaluate(async () => {
    const folder = await navigator.storage.getDirectory();
    const files = {};
    for await (const [name, handle] of folder.entries()) {
      files[name] = [...new Uint8Array(await (await handle.getFile()).arrayBuffer())];
    }
    return files;
  });
  assertSameFiles(new Map(Object.entries(saved).map(([name, bytes]) => [name, Buffer.from(bytes)])),
                  nativeCut(at('sample.d88')).files, 'saved');
  await page.done();
});

test('figures: the demo sample with the CPU slowed four times; screenshots in Japanese', async () => {
  const page = await openPage(origins.server);
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  const took = await pick(page, at('sample.d88'));
  const worker = Number(await page.getAttribute('section.file', 'data-took'));
  // Chromium slows only the page's own thread ("only supported for pages,
  // not workers"): the worker's share, slowed four times, is added.
  console.log(`# demo sample picked to links ready, page's CPU slowed 4x: ${took.toFixed(0)} ms ` +
              `(worker ${worker.toFixed(0)} ms unslowed; with it slowed 4x too: ${(took + 3 * worker).toFixed(0)} ms)`);
  await page.done();
  if (!shotsDir) return;

  const shots = [];
  for (const file of ['sample.d88', 'damaged.d88', 'cut-short.d88', 'other.d88', 'notes.txt']) {
    const phone = await openPage(origins.server, { locale: 'ja-JP', screen: PHONE });
    await pick(phone, at(file));
    const kind = await phone.getAttribute('section.file', 'data-kind');
    await phone.locator('section.file h2').scrollIntoViewIfNeeded();
    await phone.evaluate(() => document.querySelector('#status').scrollIntoView());
    const shot = path.join(shotsDir, `verdict-${kind}-ja-390x844.png`);
    await phone.screenshot({ path: shot });
    shots.push(shot);
    await phone.done();
  }
  const desktop = await openPage(origins.server, { locale: 'ja-JP' });
  await pick(desktop, at('sample.d88'));
  await desktop.evaluate(() => { document.activeElement.blur(); window.scrollTo(0, 0); });
  const readme = path.join(shotsDir, 'web-page.png');
  await desktop.screenshot({ path: readme });
  shots.push(readme);
  // Three damaged dumps combined, from the summary to the files offered.
  await pick(desktop, ...DUMPS.map(at));
  await desktop.evaluate(() => { document.activeElement.blur(); document.querySelector('#status').scrollIntoView(); });
  const combined = path.join(shotsDir, 'verdict-combined-ja.png');
  await desktop.screenshot({ path: combined });
  shots.push(combined);
  await desktop.done();
  console.log(`# screenshots: ${shots.join(' ')}`);
});
