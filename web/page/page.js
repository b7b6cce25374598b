// d88cut in the browser. Each file picked or dropped (each entry of a zip,
// unpacked here) goes to the worker, which reads it in slices through the
// reader and answers with d88info's JSON document, d88cut's lines in each
// of the page's languages and d88cut's files. Where several of them hold
// one disk of the set, the worker merges them all as d88merge does, and
// answers with d88merge's JSON document, the merged D88 file and d88cut's
// run over it. This script judges the files and the merge from the
// documents' codes and numbers, all in one place (Verdicts below), and says
// what it found in the words of the chosen language (i18n/*.js).
// Nothing a file holds is ever made markup: every text from a file goes
// into the page as text.
'use strict';

const MIB = 1024 * 1024;
// At most this much of a zip is read, and of each file in it unpacked, as
// the programs read at most this much of a stream.
const UNPACK_LIMIT = 256 * MIB;
// Names under which people keep disk images: such an entry of a zip is
// always shown; any other entry only when it turns out to be one.
const DISK_NAME = /\.(d88|d77|88d|d68|1dd|2d|imd)$/i;
const ZIP_NAME = /\.zip$/i;
const ZIP_MAGIC = ['PK\x03\x04', 'PK\x05\x06'];  // a zip's first entry, an empty zip
const SET_DISKS = ['A', 'B'];
const ALL_FILES_ZIP = 'd88cut-files.zip';
// The sections of a pick's first files are shown as each is read; those of
// the rest once all are read. Every frame the browser draws while the page
// reads costs in proportion to what the page shows, so that sections added
// one by one would make a zip of thousands of images take time in
// proportion to the square of their number.
const LIVE_SECTIONS = 50;
const LANGUAGE_KEY = 'd88cut.language';
const LANGUAGES = ['ja', 'en'];
const results = document.getElementById('results');
const statusRegion = document.getElementById('status');
const progress = document.getElementById('progress');
const allBlock = document.getElementById('all');
const picker = document.getElementById('pick');

// An element whose string children go in as text.
function el(tag, properties = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(properties)) {
    if (key.startsWith('data-') || key.startsWith('aria-') || key === 'lang') node.setAttribute(key, value);
    else node[key] = value;
  }
  node.append(...children.flat().filter((child) => child !== null && child !== undefined && child !== ''));
  return node;
}

// The code of a member that is {"code": ...}, or the member itself.
const codeOf = (value) => (value !== null && typeof value === 'object' ? value.code : value);

// --- Language -----------------------------------------------------------

let language = 'en';
let words = d88cutText.en;

function storedLanguage() {
  try {
    const stored = localStorage.getItem(LANGUAGE_KEY);
    return stored in d88cutText ? stored : null;
  } catch {
    return null;  // no storage here (a file:// page in some browsers)
  }
}

function storeLanguage(code) {
  try {
    localStorage.setItem(LANGUAGE_KEY, code);
  } catch {
    // Remembered for this visit only.
  }
}

// Japanese where the browser puts Japanese before English, else English.
function preferredLanguage() {
  const stored = storedLanguage();
  if (stored) return stored;
  const tags = (navigator.languages && navigator.languages.length > 0 ? navigator.languages : [navigator.language || 'en'])
      .map((tag) => String(tag).toLowerCase());
  const rank = (code) => tags.findIndex((tag) => tag === code || tag.startsWith(`${code}-`));
  const ja = rank('ja');
  const en = rank('en');
  return ja >= 0 && (en < 0 || ja < en) ? 'ja' : 'en';
}

function setLanguage(code) {
  language = code;
  words = d88cutText[code];
  document.documentElement.lang = code;
  document.title = words.title;
  for (const node of document.querySelectorAll('[data-text]')) node.textContent = words[node.dataset.text];
  for (const button of document.querySelectorAll('[data-language]')) {
    button.setAttribute('aria-pressed', String(button.dataset.language === code));
  }
  renderAll();
}

// --- The worker ---------------------------------------------------------

let worker = null;
let nextId = 0;
const waiting = new Map();

function startWorker() {
  const source = `var _scriptDir;\n(${d88cutWorker})(${createD88cut});\n`;
  worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  worker.onmessage = (event) => {
    const { resolve, reject } = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    if (event.data.failure === undefined) {
      resolve(event.data);
    } else {
      stopWorker();
      reject(new Failure('crashed', {}, event.data.failure));
    }
  };
  worker.onerror = (event) => {
    for (const { reject } of waiting.values()) reject(new Failure('crashed', {}, event.message));
    waiting.clear();
    stopWorker();
  };
}

function stopWorker() {
  if (worker) worker.terminate();
  worker = null;
}

// The worker's answer to `message`, with d88cut's lines in each of the
// page's languages, the chosen one first. Uint8Arrays among `files` are
// handed over.
function ask(message, files) {
  if (!worker) startWorker();
  const id = nextId++;
  const languages = [language, ...LANGUAGES.filter((code) => code !== language)];
  const transfer = files.filter((file) => file instanceof Uint8Array).map((file) => file.buffer);
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, ...message, languages }, transfer);
  });
}

// The worker's answer for `file` (a File, or a Uint8Array that is handed
// over and comes back with the answer), named `name` in the report and in
// d88cut's lines.
const examine = (name, file) => ask({ name, file }, [file]);

// The worker's merge of `dumps` ({ name, file }, files as for examine, not
// given back), with the merged file examined as a file is.
const merge = (dumps) => ask({ dumps }, dumps.map((dump) => dump.file));

// --- Verdicts -----------------------------------------------------------

// A file the page could not take in, by a code for the words.
class Failure extends Error {
  constructor(code, numbers = {}, detail = '') {
    super(detail || code);
    this.code = code;
    this.numbers = numbers;
    this.detail = detail;
  }
}

// Everything the page says of the files picked is worked out here, from
// d88info's JSON documents of all of them, d88merge's of their merge and the
// page's own failures: judgeFile of each file, judgeCombined of the dumps
// combined, judgePick of them all together. The words (i18n/*.js) only say
// it.

// Whether d88cut wrote the file of a cut entry: it writes what it could
// read, unless nothing could be, or the page's file failed under it.
const written = (entry) => entry.got > 0 && codeOf(entry.stop?.why) !== 'read_error';
// Whether a cut entry's run gave every byte, each sector read soundly: a
// sector missing, short, marked bad, the dumping tool's filler or met by a
// read error never counts as sound.
const sound = (entry) => !entry.stop && entry.got === entry.size && !(entry.unsound?.length > 0);

// Of two cut entries for one file of the set, `earlier` and `entry`, the
// one d88cut leaves: the later replaces the earlier, unless it writes
// nothing.
function laterEntry(earlier, entry) {
  return !earlier || written(entry) || !written(earlier) ? entry : earlier;
}

// What the page makes of one file, in codes and numbers:
//   kind     whole | damaged | cut_short | other_disk | not_d88 | failed
//   disks    the disks of the set it holds, in order
//   files    for each file of those disks, the cut entry that made it (a
//            later image's replaces an earlier's), or the last one that
//            failed to; with `whole`, by the document's word and the
//            entry's own, and `kind`, the file's
//   bad      those of `files` that are not whole
//   cutShort where the file ends inside an image ({index, disk, held,
//            size}): a file that stopped early, when it was downloaded or
//            copied
//   reasons  the images that are no disk of the set, with why
//   problem  why it is no D88 file, or why it could not be taken in
//   stops    where reading stopped short: the file's error, images whose
//            header could not be read again
function judgeFile(item) {
  const verdict = {
    kind: 'failed', disks: [], files: [], bad: [], cutShort: null, reasons: [], problem: null, stops: [],
    format: null, images: 0,
  };
  if (item.failure) {
    verdict.problem = item.failure;
    return verdict;
  }
  const report = item.report;
  const images = Array.isArray(report.images) ? report.images : [];
  verdict.format = report.format === undefined ? 'd88' : report.format;
  verdict.images = images.length;
  if (report.error) verdict.stops.push(report.error);
  for (const image of images) {
    if (image.error) verdict.stops.push({ code: codeOf(image.error), index: image.index });
  }
  if (report.format === null) {
    verdict.kind = report.problem ? 'not_d88' : 'failed';
    verdict.problem = report.problem ?? { code: 'unread' };
    return verdict;
  }
  const readable = images.filter((image) => !image.error);
  const recognised = readable.filter((image) => image.disk);
  const cut = readable.find((image) => image.cut_short);
  if (cut) verdict.cutShort = { index: cut.index, disk: cut.disk, held: cut.cut_short.held, size: cut.cut_short.size };
  verdict.reasons = readable.filter((image) => !image.disk).map((image) => ({
    index: image.index, name: image.name, reason: image.reason, boot_filler: image.boot_filler, boot_status: image.boot_status,
  }));

  if (recognised.length > 0) {
    const chosen = new Map();
    for (const image of recognised) {
      if (!verdict.disks.includes(image.disk)) verdict.disks.push(image.disk);
      for (const entry of image.cut ?? []) chosen.set(entry.file, laterEntry(chosen.get(entry.file), entry));
    }
    verdict.kind = verdict.cutShort ? 'cut_short' : 'whole';
    const outputs = new Map((Array.isArray(report.files) ? report.files : []).map((output) => [output.file, output]));
    verdict.files = [...chosen.values()].map((entry) => ({
      ...entry, whole: sound(entry) && outputs.get(entry.file)?.whole !== false, kind: verdict.kind,
    }));
    verdict.bad = verdict.files.filter((entry) => !entry.whole);
    if (!verdict.cutShort && verdict.bad.length > 0) {
      verdict.kind = 'damaged';
      for (const entry of verdict.files) entry.kind = 'damaged';
    }
    return verdict;
  }
  if (verdict.cutShort) {
    verdict.kind = 'cut_short';
  } else if (readable.length > 0) {
    verdict.kind = 'other_disk';
  } else {
    verdict.problem = { code: 'unread' };
  }
  return verdict;
}

// The files picked to be combined: where two or more of them hold one disk
// of the set, every file that holds a disk of the set, in the order picked;
// else none, and each file stands alone. Files that hold no disk of the set
// stay out: a zip of a collection holds thousands of other disks, and an
// image that is no disk of the set goes into no disk of it.
function dumpsToCombine(items) {
  const dumps = items.filter((item) => item.verdict?.disks.length > 0 && item.source);
  const held = SET_DISKS.map((disk) => dumps.filter((item) => item.verdict.disks.includes(disk)).length);
  return held.some((count) => count > 1) ? dumps : [];
}

// Where a sector of the merge's document lies: its track and ID, and
// whether the ID is the one the track's place gives.
const sectorOf = (s) => ({
  track: s.track, sector: s.r, c: s.c, h: s.h, n: s.n, usual: s.c === s.track >> 1 && s.h === (s.track & 1) && s.n === 1,
});

// What the page makes of the dumps combined, in codes and numbers, from
// d88merge's JSON document of their merge (`document`), the dumps (items),
// where reading them stopped short (`stops`, each { dump, offset }), or why
// they could not be combined (`problem`):
//   kind      whole | damaged | failed: every file of the disks in the
//             merged file whole, or not, or no merged file
//   dumps     the names of the dumps combined
//   disks     for each image of the merged file: `disk` (the letter, or
//             null), `dumps` (each { name, image, sectors }: the sectors
//             it gave), `files` (each { file, written, whole }, with the
//             sectors no dump holds soundly, `unsound`, or at all,
//             `missing`), `bad` (those not whole), `conflicts` (each
//             sector whose sound copies differ, with `sides`: for each
//             version the names of the dumps that hold it, the one that
//             went out first), `unsound`, `missing`, `reread` (the tracks
//             to dump again, { cylinder, head })
//   stops     [{ name, offset }]
//   problem   for failed: { code, name, track }
// It marks each dump's own verdict `combined`: what it gives is said here.
function judgeCombined({ document, dumps, stops = [], problem = null }) {
  const names = dumps.map((item) => item.name);
  const verdict = { kind: 'failed', dumps: names, disks: [], stops: [], problem: null };
  if (problem || !document || !Array.isArray(document.disks)) {
    const code = problem?.code ?? 'no_report';
    verdict.problem = { code, name: problem?.dump >= 0 ? names[problem.dump] : null, track: problem?.track ?? -1 };
    return verdict;
  }
  verdict.stops = stops.map((stop) => ({ name: names[stop.dump], offset: stop.offset }));
  verdict.disks = document.disks.map((disk) => {
    // A side names the dumps of the disk by their place in its `dumps`.
    const sideNames = (sides) => sides.map((side) => side.map((k) => disk.dumps[k]?.path ?? String(k)));
    const unsound = disk.unsound.map((s) => ({ ...sectorOf(s), status: s.status, files: s.files }));
    const missing = disk.missing.map((s) => ({ ...sectorOf(s), files: s.files }));
    const files = disk.files.map((file) => ({
      ...file,
      unsound: unsound.filter((s) => s.files.includes(file.file)),
      missing: missing.filter((s) => s.files.includes(file.file)),
    }));
    return {
      disk: disk.disk,
      dumps: disk.dumps.map((dump) => ({ name: dump.path, image: dump.image, sectors: dump.sectors })),
      files,
      bad: files.filter((file) => !file.whole),
      conflicts: disk.conflicts.map((c) => ({ ...sectorOf(c), sides: sideNames(c.sides) })),
      unsound,
      missing,
      reread: disk.reread,
    };
  });
  verdict.kind = verdict.disks.some((disk) => disk.bad.length > 0) ? 'damaged' : 'whole';
  for (const item of dumps) item.verdict.combined = true;
  return verdict;
}

// What the page makes of all the files picked together: the files of the
// set they give, from the dumps combined (judgeCombined), or else as d88cut
// would leave them in one folder, run on each file in turn (a later file's
// replaces an earlier one's, unless it writes nothing); and how many files
// came to each verdict.
function judgePick(items, combined = null) {
  const kinds = { whole: 0, damaged: 0, cut_short: 0, other_disk: 0, not_d88: 0, failed: 0 };
  const disks = [];
  const chosen = new Map();
  let stopped = 0;
  const judged = items.filter((item) => item.verdict);
  for (const item of judged) {
    const verdict = item.verdict;
    kinds[verdict.kind] += 1;
    if (verdict.stops.length > 0) stopped += 1;
    for (const disk of verdict.disks) if (!disks.includes(disk)) disks.push(disk);
    for (const entry of verdict.files) chosen.set(entry.file, laterEntry(chosen.get(entry.file), entry));
  }
  let files = [...chosen.values()];
  const merged = combined && combined.kind !== 'failed' ? combined : null;
  if (merged) {
    for (const disk of merged.disks) if (disk.disk && !disks.includes(disk.disk)) disks.push(disk.disk);
    files = merged.disks.flatMap((disk) => disk.files.map((file) => ({ ...file, kind: 'combined' })));
  }
  const bad = files.filter((entry) => !entry.whole);
  return {
    count: judged.length,
    kinds,
    stopped,
    disks: SET_DISKS.filter((disk) => disks.includes(disk)),
    missingDisks: disks.length > 0 ? SET_DISKS.filter((disk) => !disks.includes(disk)) : [],
    files: files.length,
    badFiles: bad.length,
    // Why those are not whole: the kinds of the files they came of
    // (combined: of the dumps combined).
    badKinds: [...new Set(bad.map((entry) => entry.kind))],
    combined: merged ? merged.dumps.length : 0,
    single: judged.length === 1 ? { name: judged[0].name, verdict: judged[0].verdict } : null,
  };
}

// --- The pick -----------------------------------------------------------

// Everything picked at once, in the order it was picked (a zip's entries in
// their order): one item per file or zip entry, the first `shown` of them
// in the page. `combined`: the files of the set the pick gives, and, of
// dumps combined, their verdict, the merged file and what d88cut made of it.
const pick = { items: [], shown: 0, done: true, count: 0, combined: null };
let links = [];  // object URLs of the shown files, released at the next pick
const openDetails = new Set();

function objectUrl(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  links.push(url);
  return url;
}

// The files of the pick as d88cut would leave them in one folder, run on
// each file in turn: a later file of a name replaces the earlier.
function filesOfPick(items) {
  const files = new Map();
  for (const item of items) for (const file of item.files ?? []) files.set(file.name, file);
  return [...files.values()];
}

// Reads each file in turn: a zip's entries, each file, each into an item
// shown as soon as it is done.
async function handleFiles(files) {
  if (files.length === 0) return;
  if (!pick.done) {
    statusRegion.textContent = words.busy;
    return;
  }
  pick.done = false;
  pick.items = [];
  pick.shown = 0;
  pick.combined = null;
  pick.count = files.length;
  openDetails.clear();
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  document.body.dataset.state = 'busy';
  results.replaceChildren();
  allBlock.replaceChildren();
  statusRegion.textContent = words.reading(files.length);
  // Focus follows the first verdict of each file picked as it comes (of a
  // zip, its first entry's), unless the person has gone elsewhere meanwhile.
  focusFollows = true;
  try {
    for (const file of files) {
      focusWanted = true;
      try {
        if (!(await startsAsZip(file))) {
          await take(file.name, file, file.size);
        } else {
          // A file that starts as a zip does but does not read as one is
          // read as a disk image: a D88 file whose disk name starts so is one.
          const zipProblem = await takeZip(file);
          if (zipProblem) await take(file.name, file, file.size, { zipProblem });
        }
      } catch (error) {
        add({ name: file.name, size: file.size, failure: failureOf(error) });
      }
    }
    const dumps = dumpsToCombine(pick.items);
    pick.combined = dumps.length > 0 ? await combine(dumps) : { files: filesOfPick(pick.items) };
  } finally {
    // Whatever happened, the page takes the next pick.
    for (const item of pick.items) item.source = null;
    pick.done = true;
    progress.textContent = '';
    picker.value = '';
    if (pick.shown < pick.items.length || pick.combined?.verdict) {
      pick.shown = pick.items.length;
      renderAll();
    } else {
      renderSummary();
    }
    if (pick.combined?.verdict && focusFollows && focusIsOurs()) document.getElementById('verdict-combined')?.focus();
    document.body.dataset.state = 'ready';
    document.body.dataset.picks = Number(document.body.dataset.picks) + 1;
  }
}

// Combines `dumps`, items of the pick, as d88merge does: the verdict, and
// the files of the set from the merged file; or, when they cannot be, why,
// and the files as d88cut leaves them run on each file in turn.
async function combine(dumps) {
  progress.textContent = words.combining(dumps.length);
  let answer;
  try {
    answer = await merge(dumps.map((item) => ({ name: item.name, file: item.source })));
  } catch (error) {
    answer = { problem: failureOf(error) };
  }
  let mergeReport = null;
  let report;
  if (!answer.problem) {
    try {
      mergeReport = JSON.parse(answer.report);
      report = JSON.parse(answer.examined.report).files[0];
    } catch {
      mergeReport = null;
    }
  }
  const verdict = judgeCombined({ document: mergeReport, dumps, stops: answer.stops, problem: answer.problem });
  if (verdict.kind === 'failed') return { verdict, files: filesOfPick(pick.items) };
  const { examined } = answer;
  return {
    verdict,
    merged: answer.merged,
    files: examined.files,
    // The merged file, shown as a file the page was given is.
    item: { name: answer.merged.name, size: answer.merged.bytes.length, report, lines: examined.lines, status: examined.status, files: examined.files },
  };
}

function failureOf(error) {
  if (error instanceof Failure || error instanceof ZipProblem) return { code: error.code, ...error.numbers, detail: error.detail };
  return { code: 'page_error', detail: String(error && error.message || error) };
}

// Whether `file` starts as a zip does, by its first bytes.
async function startsAsZip(file) {
  let start;
  try {
    start = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  } catch {
    return false;  // the worker will say what went wrong with it
  }
  return ZIP_MAGIC.includes(String.fromCharCode(...start));
}

// Examines `file` (a File, or bytes unpacked from a zip) and adds its item;
// returns it, or null for an entry of a zip that is only listed.
// `zipProblem`: why a file that starts as a zip could not be read as one,
// which is what the page says of it if the reader takes it for a zip too.
async function take(name, file, size, { fromZip = false, zipProblem = null } = {}) {
  progress.textContent = words.progress({ name, done: pick.items.length, waiting: pick.items.length - pick.shown });
  const answer = await examine(name, file);
  let report;
  try {
    report = JSON.parse(answer.report).files[0];
  } catch {
    report = undefined;
  }
  if (!report || typeof report !== 'object') {
    return add({ name, size, failure: { code: 'no_report' } });
  }
  const item = {
    name, size, report, fromZip,
    // What to read again if the pick's dumps are combined.
    source: answer.file ?? file,
    lines: answer.lines,
    status: answer.status,
    files: answer.files.map((f) => ({ name: f.name, bytes: f.bytes })),
    reads: answer.reads.count,
    took: answer.took,
    memory: answer.memory,
  };
  // In a zip, an entry that neither is named as a disk image nor turns out
  // to be one is only listed. A file named as a zip, or starting as one,
  // that is neither a zip the page can read nor a disk image is a zip that
  // cannot be read; another archive gets its own verdict.
  if (judgeFile(item).kind === 'not_d88') {
    const archive = codeOf(report.problem) === 'archive' ? report.problem.archive : null;
    if (fromZip && !DISK_NAME.test(name)) return null;
    if (zipProblem && archive === 'zip') return add({ name, size, failure: zipProblem });
    if (!fromZip && !archive && ZIP_NAME.test(name)) return add({ name, size, failure: { code: 'not_zip' } });
  }
  add(item);
  // Only a disk of the set is ever combined: the bytes of any other entry
  // of a zip are let go.
  if (item.verdict.disks.length === 0) item.source = null;
  return item;
}

// Takes the entries of the zip `zip`, each in turn, by its place in the zip
// (a name may be anything, or the name of another entry), and returns null;
// when the zip cannot be read as one, takes nothing and returns why (a
// failure's code and numbers).
async function takeZip(zip) {
  if (zip.size > UNPACK_LIMIT) return { code: 'zip_too_big', size: zip.size, limit: UNPACK_LIMIT };
  let bytes;
  try {
    bytes = new Uint8Array(await zip.arrayBuffer());
  } catch (error) {
    throw new Failure('unreadable', {}, error.message);
  }
  let entries;
  try {
    entries = zipFormat.entries(bytes);
  } catch (error) {
    if (!(error instanceof ZipProblem)) throw error;
    return { code: 'zip_damaged', detail: error.detail };
  }
  const shownEntries = [...entries.keys()].filter((index) => {
    const { name } = entries[index];
    return !name.endsWith('/') && !name.startsWith('__MACOSX/');
  });
  let shown = 0;
  const others = [];
  for (const index of shownEntries) {
    const entry = entries[index];
    const name = `${zip.name}/${entry.name}`;
    try {
      if (entry.size > UNPACK_LIMIT) throw new Failure('entry_too_big', { size: entry.size, limit: UNPACK_LIMIT });
      const data = zipFormat.unpack(bytes, entry);
      if (await take(name, data, data.length, { fromZip: true })) shown += 1;
      else others.push(entry.name);
    } catch (error) {
      add({ name, size: entry.size, failure: failureOf(error) });
      shown += 1;
    }
  }
  if (shown === 0) throw new Failure('zip_no_disk', { count: shownEntries.length });
  if (others.length > 0) add({ name: zip.name, others });
  return null;
}

function add(item) {
  item.id = pick.items.length;
  if (!item.others) item.verdict = judgeFile(item);
  pick.items.push(item);
  if (pick.shown === item.id && item.id < LIVE_SECTIONS) {
    results.append(sectionFor(item));
    pick.shown += 1;
  }
  if (item.verdict) followWithFocus(item);
  return item;
}

let focusFollows = true;
let focusWanted = false;

function followWithFocus(item) {
  if (!focusWanted) return;
  focusWanted = false;
  if (!focusFollows || !focusIsOurs()) {
    focusFollows = false;
    return;
  }
  document.getElementById(`verdict-${item.id}`)?.focus();
}

// Whether the focus is where the page left it, not where the person moved it.
function focusIsOurs() {
  const active = document.activeElement;
  return active === null || active === document.body || active === picker ||
      Boolean(active.classList && active.classList.contains('verdict'));
}

// --- Showing them -------------------------------------------------------

function renderAll() {
  const active = document.activeElement;
  const activeId = active && active !== document.body && (results.contains(active) || allBlock.contains(active)) ? active.id : '';
  results.replaceChildren(...pick.items.slice(0, pick.shown).map(sectionFor));
  if (pick.done) renderSummary();
  else statusRegion.textContent = words.reading(pick.count);
  if (activeId) document.getElementById(activeId)?.focus({ preventScroll: true });
}

function renderSummary() {
  if (pick.items.length === 0) {
    statusRegion.textContent = '';
    allBlock.replaceChildren();
    return;
  }
  statusRegion.textContent = words.summary(judgePick(pick.items, pick.combined?.verdict));
  const combined = pick.combined?.verdict ? combinedSection(pick.combined) : null;
  const files = pick.combined?.files ?? [];
  if (files.length === 0) {
    allBlock.replaceChildren(...(combined ? [combined] : []));
    return;
  }
  if (!pick.combined.zipUrl) {
    pick.combined.zipUrl = objectUrl(fflate.zipSync(Object.fromEntries(files.map((file) => [file.name, file.bytes]))));
  }
  const block = el('div', { className: 'all-files' },
      el('a', { className: 'download primary', id: 'all-zip', href: pick.combined.zipUrl, download: ALL_FILES_ZIP },
         words.allFiles(files.length)));
  if ('showDirectoryPicker' in window) {
    const note = el('p', { className: 'saved', 'aria-live': 'polite' });
    const button = el('button', { type: 'button', className: 'button', id: 'save-folder' }, words.saveFolder);
    button.addEventListener('click', () => saveIntoFolder(files, note));
    block.append(button, note);
  }
  allBlock.replaceChildren(...(combined ? [combined] : []), block);
}

// What the dumps combined give: the verdict, the files cut from the merged
// file and the merged file itself, and the details of the merge.
function combinedSection(combined) {
  const verdict = combined.verdict;
  const said = words.combined(verdict);
  const section = el('section', { className: 'combined', id: 'combined', 'aria-labelledby': 'combined-title' },
      el('h2', { id: 'combined-title' }, words.combinedTitle(verdict.dumps.length)),
      el('div', { className: `verdict ${verdict.kind}`, id: 'verdict-combined', tabIndex: -1 },
         said.headlines.map((line) => el('p', { className: 'headline' }, line)),
         said.points.length > 0 ? el('ul', { className: 'points' }, said.points.map((point) => el('li', {}, point))) : null,
         said.todo ? el('p', { className: 'todo' }, said.todo) : null));
  section.dataset.kind = verdict.kind;
  if (!combined.merged) return section;
  const offered = [...combined.files, combined.merged];
  section.append(el('ul', { className: 'downloads', 'aria-label': words.combinedFiles },
      offered.map((file, index) => {
        file.url ??= objectUrl(file.bytes);
        const id = file === combined.merged ? 'merged-file' : `file-combined-${index}`;
        return el('li', {}, el('a', { className: 'download', id, href: file.url, download: file.name },
            el('span', { className: 'file-name' }, file.name), ' ',
            el('span', { className: 'file-size' }, file === combined.merged ? words.mergedFile(file.bytes.length) : words.bytes(file.bytes.length))));
      })));
  const dumpLists = verdict.disks.map((disk) => [
    el('h3', {}, words.combinedDisk(disk)),
    el('ol', { className: 'dumps' }, disk.dumps.map((dump) => el('li', {}, el('span', { className: 'file-name' }, dump.name), words.dumpGave(dump)))),
  ]);
  section.append(detailsBlock(combined.item, judgeFile(combined.item), 'combined', dumpLists.flat()));
  return section;
}

// The section of `item`; of a file the page cannot show, it says so and
// goes on.
function sectionFor(item) {
  try {
    return itemSection(item);
  } catch (error) {
    item.failure = failureOf(error);
    item.report = undefined;
    item.files = [];
    item.verdict = judgeFile(item);
    return itemSection(item);
  }
}

function itemSection(item) {
  const id = item.id;
  const section = el('section', { className: 'file', id: `item-${id}`, 'aria-labelledby': `name-${id}` },
      el('h2', { id: `name-${id}`, className: 'name' }, item.name));
  if (item.others) {
    section.classList.add('others');
    section.append(el('p', {}, words.zipOthers(item.others)));
    return section;
  }
  const verdict = item.verdict;
  section.dataset.kind = verdict.kind;
  if (item.reads !== undefined) {
    section.dataset.reads = item.reads;
    section.dataset.memory = item.memory;
    section.dataset.took = item.took;
  }
  section.append(verdictBlock(item, verdict));
  // The files of a dump combined with others come from the merged file.
  if (item.files && item.files.length > 0 && !verdict.combined) section.append(downloads(item));
  const details = detailsBlock(item, verdict, item.id);
  if (details) section.append(details);
  return section;
}

function verdictBlock(item, verdict) {
  const said = words.verdict(verdict);
  const points = [...said.points, ...verdict.stops.map((stop) => words.stopped(stop))];
  return el('div', { className: `verdict ${verdict.kind}`, id: `verdict-${item.id}`, tabIndex: -1 },
      el('p', { className: 'headline' }, said.headline),
      points.length > 0 ? el('ul', { className: 'points' }, points.map((point) => el('li', {}, point))) : null,
      said.todo ? el('p', { className: 'todo' }, said.todo) : null,
      verdict.stops.length > 0 ? el('p', { className: 'todo' }, words.stoppedTodo) : null);
}

function downloads(item) {
  return el('ul', { className: 'downloads', 'aria-label': words.filesOf(item.name) },
      item.files.map((file, index) => {
        file.url ??= objectUrl(file.bytes);
        return el('li', {}, el('a', { className: 'download', id: `file-${item.id}-${index}`, href: file.url, download: file.name },
            el('span', { className: 'file-name' }, file.name), ' ',
            el('span', { className: 'file-size' }, words.bytes(file.bytes.length))));
      }));
}

// The details of `item`, after `first` (elements), under the key `key`.
function detailsBlock(item, verdict, key, first = []) {
  const parts = [...first];
  const report = item.report;
  if (report) {
    parts.push(el('p', {}, words.fileFacts({ format: verdict.format, images: verdict.images, size: item.size })));
    const images = Array.isArray(report.images) ? report.images : [];
    if (images.length > 0) parts.push(el('ol', { className: 'images' }, images.map(imageCard)));
    const lines = item.lines?.[language] ?? '';
    if (lines !== '' || item.files.length > 0 || item.status !== 0) {
      // d88cut's lines in the page's language; the disks' own words in them
      // are Japanese whatever it is.
      parts.push(el('h3', {}, words.linesHeading),
                 el('pre', { className: 'lines', lang: language }, lines));
      if (item.status !== 0) parts.push(el('p', {}, words.exitStatus(item.status)));
    }
  } else if (item.failure?.detail) {
    parts.push(el('p', {}, words.technical(item.failure.detail)));
  }
  if (parts.length === 0) return null;
  const id = `details-${key}`;
  const details = el('details', { className: 'details', open: openDetails.has(id) },
      el('summary', { id }, words.details), ...parts);
  details.addEventListener('toggle', () => (details.open ? openDetails.add(id) : openDetails.delete(id)));
  return details;
}

function imageCard(image) {
  const card = el('li', { className: 'image' }, el('h3', {}, words.imageTitle(image)));
  if (image.error) {
    card.append(el('p', { className: 'problem' }, words.stopped({ code: codeOf(image.error), index: image.index })));
    return card;
  }
  const facts = [
    [words.labels.disk, words.recognition(image)],
    [words.labels.media, words.media(image)],
    [words.labels.tracks, words.number(image.tracks)],
    [words.labels.where, words.where(image)],
  ];
  const boot = words.boot(image);
  if (boot) facts.push([words.labels.boot, boot]);
  card.append(el('dl', {}, facts.map(([term, text]) => el('div', {}, el('dt', {}, term), el('dd', {}, text)))));
  const cut = image.cut ?? [];
  if (cut.length > 0) {
    card.append(el('ul', { className: 'cut' }, cut.map((entry) =>
        el('li', { className: sound(entry) ? '' : 'problem' }, words.cutEntry(entry)))));
  }
  return card;
}

// Each file is written to a new file of the folder that replaces the old
// one of its name only when complete.
async function saveIntoFolder(files, note) {
  let folder;
  try {
    folder = await window.showDirectoryPicker({ mode: 'readwrite' });
  } catch {
    return;  // no folder chosen
  }
  try {
    for (const file of files) {
      const handle = await folder.getFileHandle(file.name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(file.bytes);
      await writable.close();
    }
    note.textContent = words.saved({ count: files.length, folder: folder.name });
  } catch (error) {
    note.textContent = words.saveFailed({ folder: folder.name, detail: String(error && error.message || error) });
  }
}

// --- Picking and dropping -----------------------------------------------

picker.addEventListener('change', () => handleFiles([...picker.files]));
const dropZone = document.getElementById('drop');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('over');
});
document.addEventListener('dragleave', () => dropZone.classList.remove('over'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('over');
  handleFiles([...event.dataTransfer.files]);
});
for (const button of document.querySelectorAll('[data-language]')) {
  button.addEventListener('click', () => {
    storeLanguage(button.dataset.language);
    setLanguage(button.dataset.language);
  });
}
setLanguage(preferredLanguage());
// Compiling the WebAssembly takes a moment: done before the first file comes.
startWorker();
document.body.dataset.state = 'ready';
document.body.dataset.picks = 0;
