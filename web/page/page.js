// d88cut in the browser. Each file picked or dropped (each D88 file in a
// zip, unpacked here) goes to the worker, which reads it in slices through
// the reader and answers with the JSON report, d88cut's lines and d88cut's
// files; this script shows them. Nothing a file holds is ever made markup:
// every text from a file goes into the page as text.
'use strict';

const MIB = 1024 * 1024;
// At most this much of a zip is read, and of each file in it unpacked, as
// the programs read at most this much of a stream.
const UNPACK_LIMIT = 256 * MIB;
const D88_NAME = /\.(d88|d77|d68|1dd)$/i;
const ZIP_NAME = /\.zip$/i;
const ZIP_MAGIC = ['PK\x03\x04', 'PK\x05\x06'];  // a file's first entry, an empty zip
const D88_HEADER_SIZE = 688;  // an image's header: name, flags, size, track table

const shiftJis = new TextDecoder('shift_jis');
const results = document.getElementById('results');
const statusLine = document.getElementById('status');
const picker = document.getElementById('pick');
let links = [];  // object URLs of the shown files, released at the next pick

// A problem with one file, told as one sentence for people.
class Sentence extends Error {}

// An element whose string children go in as text.
function el(tag, properties = {}, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, properties);
  node.append(...children.filter((child) => child !== null && child !== undefined));
  return node;
}

function sizeText(bytes) {
  if (bytes >= 1024 * MIB) return `${(bytes / (1024 * MIB)).toFixed(1)} GiB`;
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)} MiB`;
  return `${bytes} bytes`;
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
      reject(new Error(event.data.failure));
    }
  };
  worker.onerror = (event) => {
    for (const { reject } of waiting.values()) reject(new Error(event.message));
    waiting.clear();
    stopWorker();
  };
}

function stopWorker() {
  if (worker) worker.terminate();
  worker = null;
}

// The worker's answer for `file` (a File, or a Uint8Array that is handed
// over), named `name` in the report and in d88cut's lines.
function examine(name, file) {
  if (!worker) startWorker();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, name, file }, file instanceof Uint8Array ? [file.buffer] : []);
  });
}

// --- Reading files ------------------------------------------------------

async function isZip(file) {
  if (ZIP_NAME.test(file.name)) return true;
  const start = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  return ZIP_MAGIC.includes(String.fromCharCode(...start));
}

async function showFile(name, file, size, fromZip = false) {
  if (size === 0) throw new Sentence(`${name} is empty: there is nothing in it to read.`);
  const answer = await examine(name, file);
  const report = JSON.parse(answer.report).files[0];
  // In a zip, only what is a D88 file by its name or its content is shown.
  if (fromZip && !D88_NAME.test(name) && notD88(name, size, report.images) !== null) return false;
  results.append(fileSection(name, size, report, answer));
  return true;
}

// The files of a zip, without unpacking them.
function zipEntries(zipName, bytes) {
  const entries = [];
  try {
    fflate.unzipSync(bytes, { filter: (entry) => { entries.push(entry); return false; } });
  } catch (error) {
    throw new Sentence(`${zipName} is not a zip file that can be read: it is damaged or cut short (${error.message}).`);
  }
  return entries.filter((entry) => !entry.name.endsWith('/') && !entry.name.startsWith('__MACOSX/'));
}

function unzipOne(bytes, name) {
  return new Promise((resolve, reject) => {
    fflate.unzip(bytes, { filter: (entry) => entry.name === name },
                 (error, unpacked) => (error ? reject(error) : resolve(unpacked[name])));
  });
}

async function showZip(zip) {
  if (zip.size > UNPACK_LIMIT) {
    throw new Sentence(`${zip.name} is ${sizeText(zip.size)}: the page reads zip files of at most ${sizeText(UNPACK_LIMIT)}.`);
  }
  const bytes = new Uint8Array(await zip.arrayBuffer());
  const entries = zipEntries(zip.name, bytes);
  // The D88 files by name; where there are none, whatever holds disk images.
  const named = entries.filter((entry) => D88_NAME.test(entry.name));
  let shown = 0;
  for (const entry of named.length > 0 ? named : entries) {
    const path = `${zip.name}/${entry.name}`;
    statusLine.textContent = `Unpacking ${path}…`;
    try {
      if (entry.originalSize > UNPACK_LIMIT) {
        throw new Sentence(`${path} unpacks to ${sizeText(entry.originalSize)}: the page unpacks at most ${sizeText(UNPACK_LIMIT)} of a file.`);
      }
      let data;
      try {
        data = await unzipOne(bytes, entry.name);
      } catch (error) {
        throw new Sentence(`${path} cannot be unpacked: the zip file is damaged (${error.message}).`);
      }
      if (data.length > UNPACK_LIMIT) {  // more than the zip said
        throw new Sentence(`${path} unpacks to more than the ${sizeText(UNPACK_LIMIT)} the page unpacks of a file.`);
      }
      if (await showFile(path, data, data.length, true)) shown += 1;
    } catch (error) {
      results.append(failureSection(path, error));
      shown += 1;
    }
  }
  if (shown === 0) {
    const files = entries.length === 0 ? 'it holds no file at all'
        : entries.length === 1 ? 'its one file is not a disk image'
        : `none of its ${entries.length} files is a disk image`;
    throw new Sentence(`${zip.name} holds no D88 file: ${files}.`);
  }
}

async function handleFiles(files) {
  if (files.length === 0) return;
  if (document.body.dataset.state === 'busy') {
    statusLine.textContent = 'Still reading the last file: drop this one again once it is done.';
    return;
  }
  document.body.dataset.state = 'busy';
  picker.disabled = true;
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  results.replaceChildren();
  for (const file of files) {
    statusLine.textContent = `Reading ${file.name}…`;
    try {
      if (await isZip(file)) {
        await showZip(file);
      } else {
        await showFile(file.name, file, file.size);
      }
    } catch (error) {
      results.append(failureSection(file.name, error));
    }
  }
  statusLine.textContent = 'Done. Choose or drop another file at any time.';
  picker.disabled = false;
  picker.value = '';
  document.body.dataset.state = 'ready';
  document.body.dataset.picks = Number(document.body.dataset.picks) + 1;
}

// --- Showing them -------------------------------------------------------

function failureSection(name, error) {
  const text = error instanceof Sentence ? error.message
      : `${name} could not be read: ${error.message}. Try it again, or another file.`;
  return el('section', { className: 'file' }, el('h2', {}, name), el('p', { className: 'sentence' }, text));
}

// "(track 45 sector 14 missing)", "(track 20 sector 1: 100 of 256 bytes)",
// "(track 23 sector 5: data CRC error)", "(track 3 sector 2: read error)",
// as d88info puts them.
function stopText(stop) {
  if (!stop) return '';
  const where = `track ${stop.track} sector ${stop.sector}`;
  if (stop.why === 'missing') return ` (${where} missing)`;
  if (stop.why === 'read error') return ` (${where}: read error)`;
  const what = [];
  if (stop.why === 'short') what.push(`${stop.bytes} of 256 bytes`);
  if (stop.status) what.push(stop.status);
  return ` (${where}: ${what.join(', ')})`;
}

function imageRow(image) {
  const recognised = image.disk ? `Disk ${image.disk}` : `not recognised: ${image.reason}`;
  const boot = image.boot_status ? `, boot sector: ${image.boot_status}` : '';
  const cut = el('td', {}, ...image.cut.map((entry) => el('div',
      { className: entry.stop ? 'problem' : '' },
      `${entry.file} ${entry.got}/${entry.size}${stopText(entry.stop)}`)));
  return el('tr', {},
      el('td', {}, `#${image.index}`),
      el('td', {}, `${image.media}${image.write_protected ? ', write-protected' : ''}`),
      el('td', {}, `${image.tracks}`),
      el('td', { className: 'name' }, `"${image.name}"`),
      el('td', { className: 'disk' }, recognised + boot),
      cut);
}

// Why a file none of whose images is recognised is no D88 file at all, by
// its first image header; null when it may well be one.
function notD88(name, size, images) {
  if (images.length === 0) return `${name} is not a D88 file: no disk image was found in it.`;
  if (images.some((image) => image.disk)) return null;
  const first = images[0];
  if (first.size < D88_HEADER_SIZE) {
    return `${name} is not a D88 file: the header at its start describes no disk image.`;
  }
  if (first.offset + first.size > size) {
    return `${name} is not a D88 file, or it is cut short: its first image claims ${first.size} bytes, but the file holds ${size}.`;
  }
  return null;
}

// A table that scrolls by itself on a narrow screen.
const wide = (table) => el('div', { className: 'wide' }, table);

function fileSection(name, size, report, answer) {
  const section = el('section', { className: 'file' }, el('h2', {}, name));
  section.dataset.reads = answer.reads.count;
  section.dataset.memory = answer.memory;
  const images = report.images;
  if (report.error) section.append(el('p', { className: 'sentence' }, `${name} could not be read whole: ${report.error}.`));
  const table = el('table', {},
      el('thead', {}, el('tr', {}, ...['image', 'media', 'tracks', 'name', 'd88cut', 'files (bytes got/size)'].map((h) => el('th', {}, h)))),
      el('tbody', {}, ...images.map(imageRow)));
  const count = `${images.length} ${images.length === 1 ? 'image' : 'images'}`;
  const notD88Sentence = notD88(name, size, images);
  if (notD88Sentence !== null) {
    section.append(el('p', { className: 'sentence' }, notD88Sentence));
    // What the reader made of it all the same, out of the way.
    if (images.length > 0) section.append(el('details', {}, el('summary', {}, `What the reader found: ${count}`), wide(table)));
    return section;
  }
  section.append(el('p', {}, `${count}:`), wide(table));
  const lines = shiftJis.decode(answer.lines);
  if (lines === '' && answer.files.length === 0) {
    section.append(el('p', {}, 'No image is Disk A or Disk B of the set: d88cut cuts nothing from this file.'));
    return section;
  }
  section.append(el('h3', {}, 'd88cut'), el('pre', { className: 'lines' }, lines));
  if (answer.status !== 0) section.append(el('p', { className: 'sentence' }, `d88cut ended with exit status ${answer.status}.`));
  if (answer.files.length > 0) section.append(downloads(answer.files));
  return section;
}

function link(name, bytes, text) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  links.push(url);
  return el('a', { href: url, download: name }, text);
}

function downloads(files) {
  const list = el('ul', { className: 'links' },
      ...files.map((file) => el('li', {}, link(file.name, file.bytes, file.name), ` ${file.bytes.length} bytes`)));
  const zip = fflate.zipSync(Object.fromEntries(files.map((file) => [file.name, file.bytes])));
  list.append(el('li', {}, link('d88cut-files.zip', zip, 'all files (.zip)')));
  const block = el('div', {}, list);
  if ('showDirectoryPicker' in window) {
    const note = el('span', { className: 'saved' });
    const button = el('button', { type: 'button' }, 'Save into a folder…');
    button.addEventListener('click', () => saveIntoFolder(files, note));
    block.append(el('p', {}, button, ' ', note));
  }
  return block;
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
    note.textContent = `Saved ${files.length} files into ${folder.name}.`;
  } catch (error) {
    note.textContent = `Could not save into ${folder.name}: ${error.message}`;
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
// Compiling the WebAssembly takes a moment: done before the first file comes.
startWorker();
document.body.dataset.state = 'ready';
document.body.dataset.picks = 0;
