// Reading a zip the page was given: its central directory once, in order,
// then each entry unpacked when its turn comes (fflate inflates). Every
// entry is its own, duplicate names included, and the whole costs time in
// proportion to the entries and their bytes. The names of zips made on
// Japanese systems are often Shift_JIS without saying so: a name that is
// not UTF-8 is read as Shift_JIS.
'use strict';

// A zip the page cannot read, or an entry it cannot unpack: `code` names
// it for the page's words, `detail` is the library's own text, if any.
class ZipProblem extends Error {
  constructor(code, numbers = {}, detail = '') {
    super(detail || code);
    this.code = code;
    this.numbers = numbers;
    this.detail = detail;
  }
}

const zipFormat = (() => {
  const END = 0x06054b50;
  const END64 = 0x06064b50;
  const END64_LOCATOR = 0x07064b50;
  const CENTRAL = 0x02014b50;
  const LOCAL = 0x04034b50;
  const END_SIZE = 22;
  const COMMENT_MAX = 0xffff;
  const ZIP64_FIELD = 0x0001;
  const UNICODE_PATH_FIELD = 0x7075;
  const FLAG_ENCRYPTED = 0x0001;
  const FLAG_UTF8 = 0x0800;
  const STORED = 0;
  const DEFLATED = 8;
  // Deflate packs at most about 1032 to 1: an entry that claims more is
  // no zip entry but a trap.
  const DEFLATE_RATIO = 1032;

  const utf8 = new TextDecoder('utf-8', { fatal: true });
  const utf8Lenient = new TextDecoder('utf-8');
  const shiftJis = new TextDecoder('shift_jis');

  const crcTable = (() => {
    const table = new Int32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = -1;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return ~c >>> 0;
  }

  function reader(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const inside = (at, size) => at >= 0 && at + size <= bytes.length;
    const need = (at, size) => {
      if (!inside(at, size)) throw new ZipProblem('zip_damaged');
    };
    return {
      inside,
      u16: (at) => (need(at, 2), view.getUint16(at, true)),
      u32: (at) => (need(at, 4), view.getUint32(at, true)),
      u64: (at) => (need(at, 8), view.getUint32(at, true) + view.getUint32(at + 4, true) * 0x100000000),
      bytes: (at, size) => (need(at, size), bytes.subarray(at, at + size)),
    };
  }

  function name(raw, flags, extra) {
    if (flags & FLAG_UTF8) return utf8Lenient.decode(raw);
    // Info-ZIP's Unicode path: the name in UTF-8, if it is still the name's.
    const unicode = extra.get(UNICODE_PATH_FIELD);
    if (unicode && unicode.length > 5 && unicode[0] === 1 &&
        new DataView(unicode.buffer, unicode.byteOffset).getUint32(1, true) === crc32(raw)) {
      return utf8Lenient.decode(unicode.subarray(5));
    }
    try {
      return utf8.decode(raw);
    } catch {
      return shiftJis.decode(raw);
    }
  }

  function extraFields(read, at, size) {
    const fields = new Map();
    const end = at + size;
    while (at + 4 <= end) {
      const id = read.u16(at);
      const length = read.u16(at + 2);
      if (at + 4 + length > end) break;
      if (!fields.has(id)) fields.set(id, read.bytes(at + 4, length));
      at += 4 + length;
    }
    return fields;
  }

  // The entries of `bytes`, in the order of its central directory.
  function entries(bytes) {
    const read = reader(bytes);
    let end = bytes.length - END_SIZE;
    const lowest = Math.max(0, end - COMMENT_MAX);
    while (end >= lowest && !(read.inside(end, 4) && read.u32(end) === END)) --end;
    if (end < lowest) throw new ZipProblem('not_zip');
    let count = read.u16(end + 10);
    let at = read.u32(end + 16);
    const locator = end - 20;
    if (read.inside(locator, 20) && read.u32(locator) === END64_LOCATOR) {
      const end64 = read.u64(locator + 8);
      if (read.inside(end64, 56) && read.u32(end64) === END64) {
        count = read.u64(end64 + 32);
        at = read.u64(end64 + 48);
      }
    }
    const list = [];
    for (let index = 0; index < count; ++index) {
      if (read.u32(at) !== CENTRAL) throw new ZipProblem('zip_damaged');
      const flags = read.u16(at + 8);
      const method = read.u16(at + 10);
      const crc = read.u32(at + 16);
      let packedSize = read.u32(at + 20);
      let size = read.u32(at + 24);
      const nameLength = read.u16(at + 28);
      const extraLength = read.u16(at + 30);
      const commentLength = read.u16(at + 32);
      let local = read.u32(at + 42);
      const raw = read.bytes(at + 46, nameLength);
      const extra = extraFields(read, at + 46 + nameLength, extraLength);
      const zip64 = extra.get(ZIP64_FIELD);
      if (zip64) {
        // Only the fields that did not fit are there, in this order.
        const wide = reader(zip64);
        let field = 0;
        const next = () => wide.u64((field++) * 8);
        if (size === 0xffffffff) size = next();
        if (packedSize === 0xffffffff) packedSize = next();
        if (local === 0xffffffff) local = next();
      }
      list.push({ name: name(raw, flags, extra), flags, method, crc, packedSize, size, local });
      at += 46 + nameLength + extraLength + commentLength;
    }
    return list;
  }

  // The bytes of `entry`, a copy of its own, checked against its CRC.
  function unpack(bytes, entry) {
    try {
      return unpackChecked(bytes, entry);
    } catch (error) {
      // Bytes missing under one entry are that entry's damage.
      if (error instanceof ZipProblem && error.code === 'zip_damaged') throw new ZipProblem('entry_damaged');
      throw error;
    }
  }

  function unpackChecked(bytes, entry) {
    if (entry.flags & FLAG_ENCRYPTED) throw new ZipProblem('entry_encrypted');
    if (entry.method !== STORED && entry.method !== DEFLATED) {
      throw new ZipProblem('entry_method', { method: entry.method });
    }
    const read = reader(bytes);
    if (read.u32(entry.local) !== LOCAL) throw new ZipProblem('entry_damaged');
    const start = entry.local + 30 + read.u16(entry.local + 26) + read.u16(entry.local + 28);
    const packed = read.bytes(start, entry.packedSize);
    let data;
    if (entry.method === STORED) {
      if (entry.packedSize !== entry.size) throw new ZipProblem('entry_damaged');
      data = packed.slice();
    } else {
      if (entry.size > DEFLATE_RATIO * entry.packedSize + DEFLATE_RATIO) throw new ZipProblem('entry_damaged');
      try {
        // Room for what the directory says: more would not fit, and the
        // CRC below tells a lie from the truth.
        data = fflate.inflateSync(packed, { out: new Uint8Array(entry.size) });
      } catch (error) {
        throw new ZipProblem('entry_damaged', {}, error.message);
      }
    }
    if (data.length !== entry.size || crc32(data) !== entry.crc) throw new ZipProblem('entry_damaged');
    return data;
  }

  return { entries, unpack };
})();
