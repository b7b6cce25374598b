// The page's words in English. A plain script, as a page opened from
// file:// can fetch nothing: it adds its catalogue to d88cutText. Every
// sentence is made here from the codes and numbers of d88info's JSON
// document and of the page's own judgement (page.js).
'use strict';

(() => {
  const numbers = new Intl.NumberFormat('en-US');
  const number = (n) => numbers.format(n);
  const plural = (n, one, many) => `${number(n)} ${n === 1 ? one : many}`;
  const bytes = (n) => plural(n, 'byte', 'bytes');
  const hex = (n) => `0x${Number(n).toString(16).toUpperCase().padStart(2, '0')}`;
  const size = (n) => {
    const MIB = 1024 * 1024;
    if (n >= 1024 * MIB) return `${(n / (1024 * MIB)).toFixed(1)} GiB`;
    if (n >= MIB) return `${(n / MIB).toFixed(1)} MiB`;
    return bytes(n);
  };
  const list = (items) => (items.length <= 1 ? items.join('')
      : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`);
  const disks = (letters) => list(letters.map((d) => `Disk ${d}`));
  const code = (value) => (value !== null && typeof value === 'object' ? value.code : value);
  const where = (stop) => `track ${stop.track}, sector ${stop.sector}`;

  const statusNames = {
    id_crc_error: 'ID CRC error',
    data_crc_error: 'data CRC error',
    no_address_mark: 'no address mark',
    no_data_mark: 'no data mark',
    other_error: 'other error',
    normal: 'normal',
    deleted: 'deleted data',
  };
  const statusName = (status) => statusNames[code(status)] ?? String(code(status));

  // Where and why a file's run stopped.
  function stopClause(stop) {
    switch (code(stop.why)) {
      case 'missing': return `${where(stop)} is missing from the image`;
      case 'short': return `${where(stop)} holds only ${number(stop.bytes)} of its ${bytes(stop.sector_size)}`;
      case 'bad': return `the drive that made the dump could not read ${where(stop)} (${statusName(stop.status)})`;
      case 'filler': return `the dumping tool could not read ${where(stop)} and put its filler text there instead`;
      case 'read_error': return `your file could not be read at ${where(stop)}`;
      default: return `${where(stop)}: ${code(stop.why)}`;
    }
  }

  // Sector numbers with runs of them as ranges: "1, 3 and 14–16".
  function sectorNumbers(numbers) {
    const runs = [];
    for (const n of numbers) {
      const last = runs[runs.length - 1];
      if (last && n === last[1] + 1) last[1] = n;
      else runs.push([n, n]);
    }
    return list(runs.flatMap(([first, end]) => (first === end ? [`${first}`] : end === first + 1 ? [`${first}`, `${end}`] : [`${first}–${end}`])));
  }
  // Sectors by track: "track 45, sectors 14–16", "tracks 45 (sectors
  // 14–16) and 46 (sector 1)"; the first few tracks.
  const TRACKS_SHOWN = 4;
  function places(sectors) {
    const tracks = [];
    for (const s of sectors) {
      const track = tracks.find((t) => t.track === s.track);
      if (track) track.sectors.push(s.sector);
      else tracks.push({ track: s.track, sectors: [s.sector] });
    }
    const numbers = (t) => `${t.sectors.length === 1 ? 'sector' : 'sectors'} ${sectorNumbers(t.sectors)}`;
    if (tracks.length === 1) return `track ${tracks[0].track}, ${numbers(tracks[0])}`;
    const shown = tracks.slice(0, TRACKS_SHOWN).map((t) => `${t.track} (${numbers(t)})`);
    if (tracks.length > TRACKS_SHOWN) shown.push(plural(tracks.length - TRACKS_SHOWN, 'more track', 'more tracks'));
    return `tracks ${list(shown)}`;
  }
  // The sectors of a file's run that were not read soundly, those of one
  // kind together.
  const SECTORS_SHOWN = 4;
  function sectorsClause(sectors) {
    const groups = [];
    for (const sector of sectors) {
      const why = code(sector.why);
      const group = groups.find((g) => g.why === why);
      if (group) group.sectors.push(sector);
      else groups.push({ why, sectors: [sector] });
    }
    return groups.map(({ why, sectors: group }) => {
      if (group.length === 1) return stopClause(group[0]);
      const more = group.length > SECTORS_SHOWN ? [plural(group.length - SECTORS_SHOWN, 'more sector', 'more sectors')] : [];
      switch (why) {
        case 'missing': return `${places(group)} are missing from the image`;
        case 'filler': return `the dumping tool could not read ${places(group)} and put its filler text there instead`;
        case 'read_error': return `your file could not be read at ${places(group)}`;
        case 'bad': return `the drive that made the dump could not read ${list([
          ...group.slice(0, SECTORS_SHOWN).map((s) => `${where(s)} (${statusName(s.status)})`), ...more])}`;
        default: return [...group.slice(0, SECTORS_SHOWN).map(stopClause), ...more].join('; ');
      }
    }).join('; ');
  }

  function badFile(entry) {
    const sectors = entry.unsound?.length > 0 ? entry.unsound : entry.stop ? [entry.stop] : [];
    const because = sectors.length > 0 ? `: ${sectorsClause(sectors)}` : '';
    if (entry.got <= 0 || code(entry.stop?.why) === 'read_error') return `${entry.file} could not be cut at all${because}.`;
    if (entry.got < entry.size) {
      return `${entry.file} is incomplete, ${number(entry.got)} of ${bytes(entry.size)}${because}.`;
    }
    const fillerOnly = sectors.every((s) => code(s.why) === 'filler');
    return `${entry.file} is full length, but ${sectorsClause(sectors)}: ${fillerOnly ? 'those bytes are not the disk\'s' : 'those bytes may be wrong'}.`;
  }
  // Whether the files' runs met sectors the dump itself could not read, as
  // opposed to ones a file cut short lacks.
  const unreadByDump = (entries) => entries.some((entry) => (entry.unsound ?? (entry.stop ? [entry.stop] : []))
      .some((s) => ['bad', 'filler'].includes(code(s.why))));

  function imageLabel(image) {
    return image.name ? `Image #${image.index} (“${image.name}”)` : `Image #${image.index}`;
  }

  const reasons = {
    no_mark: (r, image) => `${imageLabel(image)} is another disk: its boot sector does not carry the mark of Disk A or Disk B.`,
    no_boot_sector: (r, image) => `${imageLabel(image)} has no boot sector (track 0, sector 1), so it cannot be told apart.`,
    short_boot_sector: (r, image) => `${imageLabel(image)} has a boot sector of only ${bytes(r.bytes)}, too few to tell which disk it is.`,
    boot_sector_size: (r, image) => `${imageLabel(image)} has a boot sector of ${bytes(r.bytes)}, not the size of this set's disks.`,
  };
  function reasonSentence(image) {
    if (image.boot_filler) {
      return `${imageLabel(image)}: the dumping tool could not read its boot sector (it holds the tool's filler text), so which disk it is cannot be told.`;
    }
    if (image.boot_status) {
      return `${imageLabel(image)}: the drive that made the dump could not read its boot sector (${statusName(image.boot_status)}), so which disk it is cannot be told.`;
    }
    return (reasons[code(image.reason)] ?? ((r) => `${imageLabel(image)} is not Disk A or Disk B (${code(r)}).`))(image.reason ?? {}, image);
  }
  const OTHER_IMAGE_TODO = 'If an image whose boot sector could not be read should be Disk A or Disk B, dump that disk again.';
  // Reasons that point at a damaged dump rather than another disk.
  const damagedBoot = (image) => Boolean(image.boot_filler || image.boot_status)
      || ['no_boot_sector', 'short_boot_sector'].includes(code(image.reason));

  const notD88 = {
    empty: () => 'The file is empty.',
    no_header: (p) => `It holds only ${bytes(p.file_size)}, too few for a D88 header.`,
    disk_size_below_header: (p) => `Its header gives a disk size of ${bytes(p.disk_size)}, too small for any disk.`,
    disk_size_past_reach: (p) => `Its header gives a disk size of ${bytes(p.disk_size)}, more than any disk image holds.`,
    bad_write_protect: (p) => `Its header's write-protect byte is ${hex(p.byte)}, which no D88 header holds.`,
    bad_track_offset: (p) => `Its track table puts track ${p.track} at byte ${number(p.track_offset)}, outside the disk of ${bytes(p.disk_size)}.`,
  };

  const failures = {
    crashed: ['The page\'s reader stopped on this file.', 'Try it again. If it stops again, the file may be damaged.'],
    no_report: ['The page\'s reader gave no report of this file.', 'Try it again. If it happens again, the file may be damaged.'],
    page_error: ['The page could not show what it found in this file.', 'Try it again, or another file.'],
    unreadable: ['The browser could not read this file.', 'Choose it again. If it is on a removable or network drive, copy it to this device first.'],
    unread: ['The file could not be read.', 'Choose it again.'],
    zip_too_big: (p) => [`This zip file is ${size(p.size)}: the page reads zip files of at most ${size(p.limit)}.`,
                         'Unpack it on your computer, and choose the disk images in it.'],
    not_zip: ['This file is named as a zip file, but it is not one that can be read.', 'Download or copy it again.'],
    zip_damaged: ['This zip file is damaged or cut short: its list of files cannot be read.', 'Download or copy it again.'],
    entry_too_big: (p) => [`This file unpacks to ${size(p.size)}: the page unpacks at most ${size(p.limit)} of a file.`,
                           'Unpack the zip on your computer, and choose the disk image itself.'],
    entry_encrypted: ['This file in the zip is locked with a password: the page cannot unpack it.',
                      'Unpack the zip with its password on your computer, and choose the disk image itself.'],
    entry_method: (p) => [`This file is packed in a way the page does not know (method ${p.method}).`,
                          'Unpack the zip on your computer, and choose the disk image itself.'],
    entry_damaged: ['This file in the zip is damaged: it does not unpack to what the zip says it holds.', 'Download or copy the zip again.'],
    zip_no_disk: (p) => [p.count === 0 ? 'This zip file holds no file at all.'
                         : p.count === 1 ? 'The one file in this zip is not a disk image.'
                         : `None of the ${number(p.count)} files in this zip is a disk image.`,
                         'Choose a zip that holds D88 files, or the D88 files themselves.'],
  };

  const stops = {
    read_error: (s) => `Reading stopped at byte ${number(s.offset)}: the browser could not read the file from there${s.reason ? ` (${s.reason})` : ''}. What was read before that is shown.`,
    cannot_open: (s) => `The file could not be opened${s.reason ? ` (${s.reason})` : ''}.`,
    stream_copy_failed: (s) => `The file could not be read whole: ${s.reason}.`,
    stream_past_limit: (s) => `Only its first ${bytes(s.offset)} were read: no more is read of a stream.`,
    images_past_2gib: (s) => `Images from byte ${number(s.offset)} on were not read: images that start past 2 GiB are not read.`,
    header_unreadable: (s) => `The header of image #${s.index} could not be read again, so the image is not shown.`,
  };

  const archiveNames = { zip: 'a zip file', lzh: 'an LZH archive', cab: 'a CAB archive', '7z': 'a 7z archive', rar: 'a RAR archive' };

  const kindNames = {
    whole: (n) => `${number(n)} whole`,
    damaged: (n) => `${number(n)} damaged`,
    cut_short: (n) => `${number(n)} cut short`,
    other_disk: (n) => `${number(n)} of ${n === 1 ? 'another disk' : 'other disks'}`,
    not_d88: (n) => `${number(n)} not ${n === 1 ? 'a D88 file' : 'D88 files'}`,
    failed: (n) => `${number(n)} could not be read`,
  };

  // The todo of a dump combined with others: the advice is given once, for
  // them all.
  const COMBINED_TODO = 'It was combined with the other dumps chosen: what they give together is above.';

  function verdict(v) {
    const said = ownVerdict(v);
    return v.combined ? { ...said, todo: COMBINED_TODO } : said;
  }

  function ownVerdict(v) {
    switch (v.kind) {
      case 'whole':
        return {
          headline: v.disks.length > 1 ? `All ${number(v.files.length)} files of ${disks(v.disks)} are whole.`
              : `${disks(v.disks)}: ${v.files.length === 1 ? 'its one file is' : `all ${number(v.files.length)} of its files are`} whole.`,
          points: v.reasons.filter(damagedBoot).map(reasonSentence),
          todo: `Download them below.${v.reasons.some(damagedBoot) ? ` ${OTHER_IMAGE_TODO}` : ''}`,
        };
      case 'damaged':
        return {
          headline: `${disks(v.disks)} ${v.disks.length > 1 ? 'were' : 'was'} found, but the dump is damaged: ${number(v.bad.length)} of the ${plural(v.files.length, 'file', 'files')} ${v.bad.length === 1 ? 'is' : 'are'} not whole.`,
          points: [...v.bad.map(badFile), ...v.reasons.filter(damagedBoot).map(reasonSentence)],
          todo: 'What to do: dump the disk again, with another drive or after cleaning the drive\'s heads if you can; another dump may give sound bytes. Meanwhile the files below hold what this dump has; an incomplete file ends where reading stopped.',
        };
      case 'cut_short': {
        const c = v.cutShort;
        const image = c.disk ? `image #${c.index} (Disk ${c.disk})` : `image #${c.index}`;
        let files = '';
        if (v.files.length > 0) {
          files = v.bad.length === 0 ? ` The ${plural(v.files.length, 'file', 'files')} of ${disks(v.disks)} in it ${v.files.length === 1 ? 'is' : 'are'} whole.`
              : ` ${number(v.bad.length)} of the ${plural(v.files.length, 'file', 'files')} of ${disks(v.disks)} ${v.bad.length === 1 ? 'is' : 'are'} not whole.`;
        }
        return {
          headline: `This file is cut short: it ends inside ${image}, with only ${number(c.held)} of its ${bytes(c.size)}.${files}`,
          points: [...v.bad.map(badFile), ...v.reasons.slice(0, 3).map(reasonSentence)],
          todo: 'What to do: most likely a download or copy of the file stopped early. Get it again: download or copy it once more from where it came from; the disk need not be dumped again for this. Meanwhile the files below hold what this part of it has.'
              + (unreadByDump(v.bad) ? ' Sectors the dump itself could not read are another matter: for those, dump the disk again.' : ''),
        };
      }
      case 'other_disk': {
        const shown = v.reasons.slice(0, 3).map(reasonSentence);
        if (v.reasons.length > 3) shown.push(`And ${plural(v.reasons.length - 3, 'more image', 'more images')} of other disks (see the details).`);
        return {
          headline: 'This is a D88 file, but it holds no image of Disk A or Disk B of the set: there is nothing to cut from it.',
          points: shown,
          todo: v.reasons.some(damagedBoot)
              ? 'If it should be Disk A or Disk B, its boot sector is damaged: dump the disk again. Otherwise, choose the image of Disk A or Disk B.'
              : 'Check that you chose the image of Disk A or Disk B: the page cuts only the two disks of the set.',
        };
      }
      case 'not_d88': {
        if (code(v.problem) === 'archive') {
          const archive = code(v.problem.archive);
          return {
            headline: `This is ${archiveNames[archive] ?? `an archive (${archive})`}, not a disk image: the page does not unpack it.`,
            points: [],
            todo: archive === 'zip' ? 'Unpack it first, or choose it by itself: the page unpacks a zip file you choose, but not one inside another.'
                : 'Unpack it first on your computer, then choose the disk images in it.',
          };
        }
        const why = notD88[code(v.problem)];
        return {
          headline: 'This is not a D88 disk image.',
          points: [why ? why(v.problem) : `The reader does not take it as a D88 file (${code(v.problem)}).`],
          todo: 'Choose a D88 file (.d88, .d77, .88d, .d68, .1dd), a raw 2D image (.2d) or an ImageDisk file (.imd), or a zip file that holds one.',
        };
      }
      default: {
        const said = failures[code(v.problem)];
        const [headline, todo] = typeof said === 'function' ? said(v.problem)
            : said ?? [`The file could not be read (${code(v.problem)}).`, 'Try it again.'];
        return { headline, points: [], todo };
      }
    }
  }

  // A sector of the merge: "track 23, sector 5", or with its whole ID where
  // that is not the track's usual one.
  const mergedSector = (s) => (s.usual ? where(s) : `track ${s.track}, sector ID C${s.c} H${s.h} R${s.sector} N${s.n}`);
  const NAMES_SHOWN = 3;
  const quoted = (name) => `“${name}”`;
  const names = (list_) => list([...list_.slice(0, NAMES_SHOWN).map(quoted),
    ...(list_.length > NAMES_SHOWN ? [plural(list_.length - NAMES_SHOWN, 'other', 'others')] : [])]);
  const diskName = (disk) => (disk.disk ? `Disk ${disk.disk}` : 'Another disk');
  // The dumps of a disk, by count and by name.
  const dumpCount = (disk) => `${disk.dumps.length === 1 ? 'from 1 dump' : `${number(disk.dumps.length)} dumps combined`} (${names(disk.dumps.map((dump) => dump.name))})`;

  // Why a file of the merged disk is not whole: the sectors of its run that
  // no dump read soundly or holds at all.
  function combinedBadFile(file) {
    const clauses = [];
    if (file.missing.length > 0) {
      const shown = file.missing.slice(0, SECTORS_SHOWN).map(mergedSector);
      if (file.missing.length > SECTORS_SHOWN) shown.push(plural(file.missing.length - SECTORS_SHOWN, 'more sector', 'more sectors'));
      clauses.push(`no dump holds ${list(shown)}`);
    }
    if (file.unsound.length > 0) {
      const shown = file.unsound.slice(0, SECTORS_SHOWN).map((s) => `${mergedSector(s)} (${statusName(s.status)})`);
      if (file.unsound.length > SECTORS_SHOWN) shown.push(plural(file.unsound.length - SECTORS_SHOWN, 'more sector', 'more sectors'));
      clauses.push(`no dump holds a sound copy of ${list(shown)}`);
    }
    if (clauses.length === 0) return `${file.file} could not be cut from the combined disk.`;
    return `${file.file} is not whole: ${clauses.join('; ')}.`;
  }

  // Sectors that dumps read soundly but not alike.
  function conflict(c) {
    const [taken, ...others] = c.sides;
    return `The dumps read ${mergedSector(c)} soundly but not alike: the version of ${names(taken)} went out; `
        + `${others.map(names).join('; ')} ${others.length === 1 && others[0].length === 1 ? 'holds' : 'hold'} another.`;
  }

  const combineProblems = {
    cannot_open: (p) => `${p.name ? quoted(p.name) : 'one of them'} could not be read again.`,
    no_disk: () => 'none of them could be read as a disk of the set again.',
    too_many_records: (p) => `on track ${p.track} they hold more sector records than a D88 track can.`,
    too_large: () => 'the combined disks would not fit the 2 GiB of a D88 file.',
    write_failed: () => 'the page ran out of memory.',
    crashed: () => 'the page\'s reader stopped.',
    no_report: () => 'the page\'s reader gave no report of them.',
    refused: () => 'the D88 writer refused the combined disk.',
  };

  const CONFLICTS_SHOWN = 4;
  const TRACKS_TO_READ_SHOWN = 8;
  function combined(v) {
    if (v.kind === 'failed') {
      const why = combineProblems[code(v.problem)];
      return {
        headlines: [`The ${number(v.dumps.length)} dumps could not be combined: ${why ? why(v.problem) : `${code(v.problem)}.`}`],
        points: [],
        todo: 'The files below are those of each dump, a later one\'s replacing an earlier one\'s, as d88cut leaves them in one folder.',
      };
    }
    // A line for each disk.
    const headlines = v.disks.map((disk) => {
      const files = disk.files.length === 0 ? ''
          : disk.bad.length === 0 ? `; ${disk.files.length === 1 ? 'its one file is' : `all ${number(disk.files.length)} of its files are`} whole`
          : `; ${number(disk.bad.length)} of its ${plural(disk.files.length, 'file', 'files')} ${disk.bad.length === 1 ? 'is' : 'are'} not whole`;
      const conflicts = disk.conflicts.length > 0
          ? `, and the dumps disagree on ${plural(disk.conflicts.length, 'sector', 'sectors')}` : '';
      return `${diskName(disk)}: ${dumpCount(disk)}${files}${conflicts}.`;
    });
    const conflicts = v.disks.flatMap((disk) => disk.conflicts);
    const points = [
      ...v.disks.flatMap((disk) => disk.bad.map(combinedBadFile)),
      ...conflicts.slice(0, CONFLICTS_SHOWN).map(conflict),
      ...(conflicts.length > CONFLICTS_SHOWN ? [`And ${plural(conflicts.length - CONFLICTS_SHOWN, 'more sector', 'more sectors')} the dumps disagree on.`] : []),
      ...v.stops.map((s) => `Reading ${quoted(s.name)} stopped at byte ${number(s.offset)}: what lies past it counts as missing from that dump.`),
    ];
    const disagree = conflicts.length > 0
        ? ' Where the dumps disagree, the version most of them hold went out, the earliest one\'s on a tie: another dump of the disk would show which is right.' : '';
    if (v.kind === 'whole') {
      return { headlines, points, todo: `Download the files below, and the combined disk image if you like.${disagree}` };
    }
    const reread = v.disks.filter((disk) => disk.reread.length > 0).map((disk) => {
      const tracks = disk.reread.slice(0, TRACKS_TO_READ_SHOWN).map((t) => `cylinder ${t.cylinder}, head ${t.head}`);
      if (disk.reread.length > TRACKS_TO_READ_SHOWN) tracks.push(plural(disk.reread.length - TRACKS_TO_READ_SHOWN, 'more track', 'more tracks'));
      return `${diskName(disk)} again, at least ${list(tracks)}`;
    });
    return {
      headlines,
      points,
      todo: `What to do: dump ${list(reread)}, with another drive or after cleaning the drive's heads if you can; then choose the new dump together with these, and the page combines them all.${disagree} `
          + 'Meanwhile the files below hold what the dumps give together, and the combined disk image keeps each sector no dump read soundly marked as such.',
    };
  }

  function summary(s) {
    // One file that gave nothing: its verdict says it all.
    if (s.single && !['whole', 'damaged', 'cut_short'].includes(s.single.verdict.kind)) return verdict(s.single.verdict).headline;
    const sentences = [];
    const cutShort = s.kinds.cut_short;
    if (s.disks.length === 0) {
      sentences.push('No image of Disk A or Disk B was found: nothing was cut.');
    } else if (s.badFiles === 0) {
      sentences.push(`All ${number(s.files)} files of ${disks(s.disks)} are whole.`);
    } else {
      // Of files cut short, the sentence below says it.
      const damaged = s.badKinds.includes('damaged');
      const combined = s.badKinds.includes('combined');
      sentences.push(`${number(s.badFiles)} of the ${number(s.files)} files of ${disks(s.disks)} ${s.badFiles === 1 ? 'is' : 'are'} not whole${
        combined ? `: no dump read some of ${s.badFiles === 1 ? 'its' : 'their'} sectors soundly` : damaged ? ': the dump is damaged' : ''}.`);
    }
    if (s.combined > 0) sentences.push(`${number(s.combined)} dumps were combined.`);
    if (s.missingDisks.length > 0) {
      sentences.push(`${disks(s.missingDisks)} ${s.missingDisks.length === 1 ? 'was' : 'were'} not among the chosen files: choose ${s.missingDisks.length === 1 ? 'its image' : 'their images'} too to get every file.`);
    }
    if (!s.single) {
      const kinds = Object.entries(s.kinds).filter(([, n]) => n > 0).map(([kind, n]) => kindNames[kind](n));
      sentences.push(`${plural(s.count, 'file', 'files')} read: ${kinds.join(', ')}.`);
    }
    if (cutShort > 0) {
      sentences.push(s.single ? 'The file is cut short: get it again.'
          : `${plural(cutShort, 'file is', 'files are')} cut short: get ${cutShort === 1 ? 'it' : 'them'} again.`);
    }
    if (s.stopped > 0) sentences.push(s.single ? 'It could not be read to the end.' : `${plural(s.stopped, 'file', 'files')} could not be read to the end.`);
    return sentences.join(' ');
  }

  const recognitions = {
    no_mark: () => 'no mark of the set',
    no_boot_sector: () => 'no boot sector',
    short_boot_sector: (r) => `boot sector of only ${bytes(r.bytes)}`,
    boot_sector_size: (r) => `boot sector of ${bytes(r.bytes)}`,
  };
  const mediaNames = { '2d': '2D', '2dd': '2DD', '2hd': '2HD' };
  const formats = { d88: 'D88 file', raw_2d: 'raw 2D image', imd: 'ImageDisk file' };

  (self.d88cutText ??= {}).en = {
    title: 'd88cut: the files of the two-disk set from its D88 images',
    intro: 'Cuts the six files of the two-disk set out of your D88 disk images, as the d88cut program does, and tells you whether each dump is sound.',
    private: 'Your files stay on your device: this page reads them here and sends nothing anywhere. It works offline too.',
    pick: 'Choose disk images…',
    pickHint: 'D88 files (.d88, .d77, .88d, .d68, .1dd, any name), raw 2D images (.2d), ImageDisk files (.imd) or zip files that hold them. You can choose Disk A and Disk B together.',
    drop: 'Or drop them anywhere on this page.',
    busy: 'Still reading the files chosen before: choose these again once it is done.',
    reading: (count) => `Reading ${plural(count, 'file', 'files')}…`,
    progress: ({ name, done, waiting }) => `Reading ${name}…${waiting > 0 ? ` ${plural(done, 'file', 'files')} read so far: shown once all are read.` : ''}`,
    combining: (count) => `Combining ${number(count)} dumps…`,
    combined,
    combinedTitle: (count) => `The ${number(count)} dumps combined`,
    combinedFiles: 'Files cut from the combined disks, and the combined disk image',
    mergedFile: (n) => `${bytes(n)}, the combined disk image`,
    combinedDisk: (disk) => `${diskName(disk)}: the dumps combined, and the sectors each gave`,
    // After the dump's name.
    dumpGave: (dump) => `${dump.image > 0 ? `, image #${dump.image}` : ''}: ${plural(dump.sectors, 'sector', 'sectors')}`,
    summary,
    verdict,
    stopped: (s) => (stops[code(s)] ?? ((x) => `Reading stopped short (${code(x)}).`))(s),
    stoppedTodo: 'The file may have changed while the page read it: choose it again to read it whole.',
    allFiles: (n) => `All ${n === 1 ? 'files' : `${number(n)} files`} (.zip)`,
    saveFolder: 'Save into a folder…',
    saved: ({ count, folder }) => `Saved ${plural(count, 'file', 'files')} into ${folder}.`,
    saveFailed: ({ folder, detail }) => `Could not save into ${folder}: ${detail}`,
    zipOthers: (names) => `Also in this zip, not disk images: ${names.slice(0, 10).join(', ')}${names.length > 10 ? ` and ${number(names.length - 10)} more` : ''}.`,
    filesOf: (name) => `Files cut from ${name}`,
    bytes,
    number,
    details: 'Details',
    technical: (detail) => `Technical detail: ${detail}`,
    fileFacts: ({ format, images, size: fileSize }) => `${formats[format] ?? (format === null ? 'Not a D88 file' : String(format))}: ${bytes(fileSize)}, ${plural(images, 'image', 'images')}.`,
    linesHeading: 'What d88cut printed',
    exitStatus: (status) => `d88cut ended with exit status ${status}.`,
    imageTitle: (image) => (image.name ? `Image #${image.index}: “${image.name}”` : `Image #${image.index}`),
    labels: { disk: 'Disk', media: 'Media', tracks: 'Tracks', where: 'In the file', boot: 'Boot sector' },
    recognition: (image) => (image.disk ? `Disk ${image.disk}`
        : `not Disk A or B: ${(recognitions[code(image.reason)] ?? (() => String(code(image.reason))))(image.reason ?? {})}`),
    media: (image) => `${mediaNames[code(image.media)] ?? `other (${hex(image.media?.byte)})`}${image.write_protected ? ', write-protected' : ''}`,
    where: (image) => `from byte ${number(image.offset)}, ${bytes(image.size)}`
        + (image.cut_short ? `; the file ends after ${number(image.cut_short.held)} of them` : ''),
    boot: (image) => [
      image.boot_status ? `${statusName(image.boot_status)} (${hex(image.boot_status.byte)})` : '',
      image.boot_filler ? 'not read by the dumping tool (its filler text)' : '',
    ].filter(Boolean).join('; '),
    cutEntry: (entry) => `${entry.file}: ${number(entry.got)} of ${bytes(entry.size)}${entry.stop ? `; ${stopClause(entry.stop)}` : ''}`
        + (entry.unsound?.length > 1 ? `; ${plural(entry.unsound.length - 1, 'more sector', 'more sectors')} not read soundly` : ''),
  };
})();
