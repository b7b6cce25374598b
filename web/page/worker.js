// The page's worker: runs the WebAssembly build of the reader, the report,
// d88cut and d88merge's merge on the files the page hands it, so that the
// page never waits. The page starts it from this function's source
// (page.js), since a page opened from file:// may start no worker from a
// file.
function d88cutWorker(createD88cut) {
  'use strict';
  // Without fetch the module takes its WebAssembly straight from the data:
  // address in its own script, and nothing here can make a request.
  self.fetch = undefined;
  const ready = createD88cut({ pageFiles: new Map() });
  const MERGED_NAME = 'merged.d88';

  // The report and d88cut's run over `file` under `key`, named `name`, with
  // d88cut's lines in each of `languages`, the first with the files.
  function examine(module, key, name, file, languages) {
    module.result = { report: '', lines: {}, files: [] };
    module.pageFiles.set(key, file);
    try {
      const [first, ...others] = languages;
      const status = module.ccall('ExamineFile', 'number', ['string', 'string', 'string'], [key, name, first]);
      for (const language of others) module.ccall('CutLines', null, ['string', 'string', 'string'], [key, name, language]);
      return { status, ...module.result };
    } finally {
      module.pageFiles.delete(key);
    }
  }

  // d88merge's merge of `dumps` ([{ name, file }]) into one D88 file, with
  // its JSON document, and the merged file examined and cut as a file the
  // page was given is; or why it could not be made (problem).
  function merge(module, id, dumps, languages) {
    module.result = { report: '', merged: null, failure: null, stops: [] };
    const keys = dumps.map((dump, index) => `page-dump-${id}-${index}`);
    dumps.forEach((dump, index) => module.pageFiles.set(keys[index], dump.file));
    let status;
    try {
      dumps.forEach((dump, index) => module.ccall('AddMergeDump', null, ['string', 'string'], [keys[index], dump.name]));
      status = module.ccall('MergeDumps', 'number', ['string'], [MERGED_NAME]);
    } finally {
      for (const key of keys) module.pageFiles.delete(key);
    }
    const { report, merged, failure, stops } = module.result;
    if (!merged) return { status, problem: failure ?? { code: 'no_report' } };
    const examined = examine(module, `page-merged-${id}`, MERGED_NAME, merged, languages);
    return { status, report, stops, merged: { name: MERGED_NAME, bytes: merged }, examined };
  }

  // A message is { id, name, file, languages }: file a File or Blob, read
  // in slices, or a Uint8Array unpacked from a zip, which comes back with
  // the answer; d88cut's lines come in each of the languages, the first
  // with the report and the files. The file goes to the WebAssembly under a
  // key of the message's (its name may hold anything, a NUL too); the name
  // only names it, and a NUL, which no C string holds, shows as U+FFFD.
  // Or it is { id, dumps, languages }: the dumps, each { name, file }, to
  // merge, and the merged file to examine as one file is.
  self.onmessage = async (event) => {
    const { id, name, file, dumps, languages } = event.data;
    const module = await ready;
    const reads = { count: 0, bytes: 0 };
    module.onPageRead = (bytes) => { reads.count += 1; reads.bytes += bytes; };
    const shown = (text) => text.replace(/\0/g, '\ufffd');
    const started = performance.now();
    let answer;
    try {
      answer = dumps ? merge(module, id, dumps.map((dump) => ({ name: shown(dump.name), file: dump.file })), languages)
          : examine(module, `page-file-${id}`, shown(name), file, languages);
    } catch (error) {
      // The module is not to be trusted after an abort: the page starts a new worker.
      self.postMessage({ id, failure: String(error) });
      return;
    }
    const took = performance.now() - started;
    const files = answer.files ?? answer.examined?.files ?? [];
    const transfer = files.map((f) => f.bytes.buffer);
    if (answer.merged) transfer.push(answer.merged.bytes.buffer);
    const given = file instanceof Uint8Array ? file : undefined;
    if (given) transfer.push(given.buffer);
    self.postMessage({ id, ...answer, file: given, reads, took, memory: module.HEAP8.length }, transfer);
  };
}
