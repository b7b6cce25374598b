// The page's words in Japanese. A plain script, as a page opened from
// file:// can fetch nothing: it adds its catalogue to d88cutText. Every
// sentence is made here from the codes and numbers of d88info's JSON
// document and of the page's own judgement (page.js).
'use strict';

(() => {
  const numbers = new Intl.NumberFormat('ja-JP');
  const number = (n) => numbers.format(n);
  const bytes = (n) => `${number(n)} バイト`;
  const hex = (n) => `0x${Number(n).toString(16).toUpperCase().padStart(2, '0')}`;
  const size = (n) => {
    const MIB = 1024 * 1024;
    if (n >= 1024 * MIB) return `${(n / (1024 * MIB)).toFixed(1)} GiB`;
    if (n >= MIB) return `${(n / MIB).toFixed(1)} MiB`;
    return bytes(n);
  };
  const disks = (letters) => letters.map((d) => `Disk ${d}`).join(' と ');
  const code = (value) => (value !== null && typeof value === 'object' ? value.code : value);
  const where = (stop) => `トラック ${stop.track} セクタ ${stop.sector}`;

  const statusNames = {
    id_crc_error: 'ID CRC エラー',
    data_crc_error: 'データ CRC エラー',
    no_address_mark: 'アドレスマークなし',
    no_data_mark: 'データマークなし',
    other_error: 'その他のエラー',
    normal: '正常',
    deleted: '削除データ',
  };
  const statusName = (status) => statusNames[code(status)] ?? String(code(status));

  // ファイルの読み取りがどこで、なぜ止まったか。
  function stopClause(stop) {
    switch (code(stop.why)) {
      case 'missing': return `${where(stop)} がイメージにありません`;
      case 'short': return `${where(stop)} は ${bytes(stop.sector_size)}のうち ${bytes(stop.bytes)}しかありません`;
      case 'bad': return `吸い出したドライブが${where(stop)} を正しく読めませんでした（${statusName(stop.status)}）`;
      case 'filler': return `吸い出しツールが${where(stop)} を読めず、代わりの文字列を書き込んでいます`;
      case 'read_error': return `${where(stop)} でファイルを読めませんでした`;
      default: return `${where(stop)}: ${code(stop.why)}`;
    }
  }

  // セクタ番号。続く番号は範囲で「1、3、14〜16」。
  function sectorNumbers(numbers) {
    const runs = [];
    for (const n of numbers) {
      const last = runs[runs.length - 1];
      if (last && n === last[1] + 1) last[1] = n;
      else runs.push([n, n]);
    }
    return runs.flatMap(([first, end]) => (first === end ? [`${first}`] : end === first + 1 ? [`${first}`, `${end}`] : [`${first}〜${end}`])).join('、');
  }
  // トラックごとのセクタ。「トラック 45 セクタ 14〜16、トラック 46 セクタ 1」。最初のいくつかのトラックまで。
  const TRACKS_SHOWN = 4;
  function places(sectors) {
    const tracks = [];
    for (const s of sectors) {
      const track = tracks.find((t) => t.track === s.track);
      if (track) track.sectors.push(s.sector);
      else tracks.push({ track: s.track, sectors: [s.sector] });
    }
    const shown = tracks.slice(0, TRACKS_SHOWN).map((t) => `トラック ${t.track} セクタ ${sectorNumbers(t.sectors)}`);
    if (tracks.length > TRACKS_SHOWN) shown.push(`ほか ${number(tracks.length - TRACKS_SHOWN)} トラック`);
    return shown.join('、');
  }
  // ファイルの中で正しく読めなかったセクタ。同じ理由のものをまとめて。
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
      const more = group.length > SECTORS_SHOWN ? [`ほか ${number(group.length - SECTORS_SHOWN)} セクタ`] : [];
      switch (why) {
        case 'missing': return `${places(group)} がイメージにありません`;
        case 'filler': return `吸い出しツールが${places(group)} を読めず、代わりの文字列を書き込んでいます`;
        case 'read_error': return `${places(group)} でファイルを読めませんでした`;
        case 'bad': return `吸い出したドライブが${[
          ...group.slice(0, SECTORS_SHOWN).map((s) => `${where(s)}（${statusName(s.status)}）`), ...more].join('、')}を正しく読めませんでした`;
        default: return [...group.slice(0, SECTORS_SHOWN).map(stopClause), ...more].join('。');
      }
    }).join('。');
  }

  function badFile(entry) {
    const sectors = entry.unsound?.length > 0 ? entry.unsound : entry.stop ? [entry.stop] : [];
    const because = sectors.length > 0 ? `${sectorsClause(sectors)}。` : '';
    if (entry.got <= 0 || code(entry.stop?.why) === 'read_error') return `${entry.file} はまったく取り出せませんでした。${because}`;
    if (entry.got < entry.size) {
      return `${entry.file} は途中までしかありません（${bytes(entry.size)}のうち ${bytes(entry.got)}）。${because}`;
    }
    const fillerOnly = sectors.every((s) => code(s.why) === 'filler');
    return `${entry.file} は長さは揃っていますが、${sectorsClause(sectors)}。${fillerOnly ? 'その部分はディスクのデータではありません。' : 'その部分のデータは正しくないかもしれません。'}`;
  }
  // 吸い出しそのものが読めなかったセクタ（途中で切れたファイルに足りないだけのものではなく）があるか。
  const unreadByDump = (entries) => entries.some((entry) => (entry.unsound ?? (entry.stop ? [entry.stop] : []))
      .some((s) => ['bad', 'filler'].includes(code(s.why))));

  function imageLabel(image) {
    return image.name ? `イメージ #${image.index}「${image.name}」` : `イメージ #${image.index}`;
  }

  const reasons = {
    no_mark: (r, image) => `${imageLabel(image)}は別のディスクです。ブートセクタに Disk A・Disk B の印がありません。`,
    no_boot_sector: (r, image) => `${imageLabel(image)}にはブートセクタ（トラック 0 セクタ 1）がないため、どのディスクか判別できません。`,
    short_boot_sector: (r, image) => `${imageLabel(image)}のブートセクタは ${bytes(r.bytes)}しかなく、どのディスクか判別できません。`,
    boot_sector_size: (r, image) => `${imageLabel(image)}のブートセクタは ${bytes(r.bytes)}で、このセットのディスクの大きさではありません。`,
  };
  function reasonSentence(image) {
    if (image.boot_filler) {
      return `${imageLabel(image)}は、吸い出しツールがブートセクタを読めず、代わりの文字列が入っています。そのため、どのディスクか判別できません。`;
    }
    if (image.boot_status) {
      return `${imageLabel(image)}は、吸い出したドライブがブートセクタを正しく読めていません（${statusName(image.boot_status)}）。そのため、どのディスクか判別できません。`;
    }
    return (reasons[code(image.reason)]
        ?? ((r) => `${imageLabel(image)}は Disk A でも Disk B でもありません（${code(r)}）。`))(image.reason ?? {}, image);
  }
  const OTHER_IMAGE_TODO = 'ブートセクタを読めなかったイメージが Disk A か Disk B のはずなら、そのディスクをもう一度吸い出してください。';
  // 別のディスクというより、吸い出しの傷を示す理由。
  const damagedBoot = (image) => Boolean(image.boot_filler || image.boot_status)
      || ['no_boot_sector', 'short_boot_sector'].includes(code(image.reason));

  const notD88 = {
    empty: () => 'ファイルが空です。',
    no_header: (p) => `${bytes(p.file_size)}しかなく、D88 のヘッダにも足りません。`,
    disk_size_below_header: (p) => `ヘッダにあるディスクの大きさが ${bytes(p.disk_size)}で、どんなディスクにも小さすぎます。`,
    disk_size_past_reach: (p) => `ヘッダにあるディスクの大きさが ${bytes(p.disk_size)}で、どんなディスクイメージよりも大きすぎます。`,
    bad_write_protect: (p) => `ヘッダのライトプロテクトのバイトが ${hex(p.byte)} で、D88 のヘッダにはない値です。`,
    bad_track_offset: (p) => `トラック表がトラック ${p.track} を ${number(p.track_offset)} バイト目としていて、${bytes(p.disk_size)}のディスクの外を指しています。`,
  };

  const failures = {
    crashed: ['このファイルでページの読み取りが止まりました。', 'もう一度試してください。また止まるなら、ファイルが壊れているのかもしれません。'],
    no_report: ['このファイルについて、ページの読み取りから報告がありませんでした。', 'もう一度試してください。また起きるなら、ファイルが壊れているのかもしれません。'],
    page_error: ['このファイルで見つけたことを、ページが表示できませんでした。', 'もう一度試すか、別のファイルを選んでください。'],
    unreadable: ['ブラウザがこのファイルを読めませんでした。', 'もう一度選んでください。外付けドライブやネットワーク上にあるなら、先にこの機器へコピーしてください。'],
    unread: ['ファイルを読めませんでした。', 'もう一度選んでください。'],
    zip_too_big: (p) => [`この zip ファイルは ${size(p.size)}あります。このページが読む zip ファイルは ${size(p.limit)}までです。`,
                         'パソコンで展開して、中のディスクイメージを選んでください。'],
    not_zip: ['名前は zip ファイルですが、読める zip ファイルではありません。', 'もう一度ダウンロードかコピーをしてください。'],
    zip_damaged: ['この zip ファイルは壊れているか途中で切れていて、中のファイルの一覧を読めません。', 'もう一度ダウンロードかコピーをしてください。'],
    entry_too_big: (p) => [`このファイルは展開すると ${size(p.size)}になります。このページが展開するのは 1 ファイル ${size(p.limit)}までです。`,
                           'パソコンで zip を展開して、ディスクイメージそのものを選んでください。'],
    entry_encrypted: ['zip の中のこのファイルにはパスワードがかかっていて、このページでは展開できません。',
                      'パソコンでパスワードを入れて zip を展開し、ディスクイメージそのものを選んでください。'],
    entry_method: (p) => [`このファイルは、このページの知らない方法（方式 ${p.method}）で圧縮されています。`,
                          'パソコンで zip を展開して、ディスクイメージそのものを選んでください。'],
    entry_damaged: ['zip の中のこのファイルは壊れています。展開しても、zip に記された内容になりません。', 'zip をもう一度ダウンロードかコピーをしてください。'],
    zip_no_disk: (p) => [p.count === 0 ? 'この zip ファイルには何も入っていません。'
                         : p.count === 1 ? 'この zip ファイルに入っている 1 つのファイルは、ディスクイメージではありません。'
                         : `この zip ファイルに入っている ${number(p.count)} 個のファイルは、どれもディスクイメージではありません。`,
                         'D88 ファイルを入れた zip か、D88 ファイルそのものを選んでください。'],
  };

  const stops = {
    read_error: (s) => `${number(s.offset)} バイト目で読み取りが止まりました。そこから先をブラウザが読めませんでした${s.reason ? `（${s.reason}）` : ''}。それまでに読めた分を表示しています。`,
    cannot_open: (s) => `ファイルを開けませんでした${s.reason ? `（${s.reason}）` : ''}。`,
    stream_copy_failed: (s) => `ファイルを最後まで読めませんでした: ${s.reason}`,
    stream_past_limit: (s) => `最初の ${bytes(s.offset)}だけを読みました。ストリームはそれ以上読みません。`,
    images_past_2gib: (s) => `${number(s.offset)} バイト目から先のイメージは読んでいません。2 GiB より後ろから始まるイメージは読みません。`,
    header_unreadable: (s) => `イメージ #${s.index} のヘッダを読み直せなかったため、このイメージは表示していません。`,
  };

  const archiveNames = { zip: 'zip ファイル', lzh: 'LZH 形式の圧縮ファイル', cab: 'CAB 形式の圧縮ファイル', '7z': '7z 形式の圧縮ファイル', rar: 'RAR 形式の圧縮ファイル' };

  const kindNames = {
    whole: (n) => `完全 ${number(n)}`,
    damaged: (n) => `傷あり ${number(n)}`,
    cut_short: (n) => `途中で切れている ${number(n)}`,
    other_disk: (n) => `別のディスク ${number(n)}`,
    not_d88: (n) => `D88 ではない ${number(n)}`,
    failed: (n) => `読めない ${number(n)}`,
  };

  // ほかの吸い出しと合わせたもののどうすれば。助言は、合わせたもの全体に一度だけ。
  const COMBINED_TODO = 'ほかに選んだ吸い出しと合わせました。合わせて得られたものは上にあります。';

  function verdict(v) {
    const said = ownVerdict(v);
    return v.combined ? { ...said, todo: COMBINED_TODO } : said;
  }

  function ownVerdict(v) {
    switch (v.kind) {
      case 'whole':
        return {
          headline: v.disks.length > 1 ? `${disks(v.disks)} の ${number(v.files.length)} ファイルすべてを、欠けなく取り出せました。`
              : `${disks(v.disks)} です。${number(v.files.length)} ファイルすべてを、欠けなく取り出せました。`,
          points: v.reasons.filter(damagedBoot).map(reasonSentence),
          todo: `下からダウンロードしてください。${v.reasons.some(damagedBoot) ? OTHER_IMAGE_TODO : ''}`,
        };
      case 'damaged':
        return {
          headline: `${disks(v.disks)} ですが、吸い出しに傷があります。${number(v.files.length)} ファイルのうち ${number(v.bad.length)} ファイルが完全ではありません。`,
          points: [...v.bad.map(badFile), ...v.reasons.filter(damagedBoot).map(reasonSentence)],
          todo: 'どうすれば: できれば別のドライブで、またはヘッドを清掃してから、ディスクをもう一度吸い出してください。吸い出し直すと正しいデータが得られることがあります。下のファイルはこの吸い出しに入っている分で、不完全なファイルは読めなくなった所で終わっています。',
        };
      case 'cut_short': {
        const c = v.cutShort;
        const image = c.disk ? `イメージ #${c.index}（Disk ${c.disk}）` : `イメージ #${c.index}`;
        let files = '';
        if (v.files.length > 0) {
          files = v.bad.length === 0 ? `入っている ${disks(v.disks)} の ${number(v.files.length)} ファイルは、欠けなく取り出せました。`
              : `${disks(v.disks)} の ${number(v.files.length)} ファイルのうち ${number(v.bad.length)} ファイルが完全ではありません。`;
        }
        return {
          headline: `このファイルは途中で切れています。${image}の ${bytes(c.size)}のうち、${bytes(c.held)}しか入っていません。${files}`,
          points: [...v.bad.map(badFile), ...v.reasons.slice(0, 3).map(reasonSentence)],
          todo: 'どうすれば: ダウンロードかコピーが途中で止まったのだと思われます。元の場所から、もう一度ダウンロードかコピーをしてください。このためにディスクを吸い出し直す必要はありません。下のファイルは、このファイルに入っている分です。'
              + (unreadByDump(v.bad) ? 'ただし、吸い出しそのものが読めなかったセクタは別です。そちらは、ディスクをもう一度吸い出してください。' : ''),
        };
      }
      case 'other_disk': {
        const shown = v.reasons.slice(0, 3).map(reasonSentence);
        if (v.reasons.length > 3) shown.push(`ほかに、別のディスクのイメージが ${number(v.reasons.length - 3)} 個あります（詳しくを参照）。`);
        return {
          headline: 'D88 ファイルですが、このセットの Disk A・Disk B のイメージは入っていません。取り出すものはありません。',
          points: shown,
          todo: v.reasons.some(damagedBoot)
              ? 'Disk A か Disk B のはずなら、ブートセクタが傷んでいます。ディスクをもう一度吸い出してください。そうでなければ、Disk A か Disk B のイメージを選んでください。'
              : 'Disk A か Disk B のイメージを選んだか確かめてください。このページが取り出すのは、このセットの 2 枚のディスクだけです。',
        };
      }
      case 'not_d88': {
        if (code(v.problem) === 'archive') {
          const archive = code(v.problem.archive);
          return {
            headline: `これは${archiveNames[archive] ?? `圧縮ファイル（${archive}）`}で、ディスクイメージではありません。このページでは展開しません。`,
            points: [],
            todo: archive === 'zip' ? '先に展開するか、この zip ファイルだけを選んでください。このページは、選んだ zip ファイルは展開しますが、その中の zip ファイルは展開しません。'
                : '先にパソコンで展開して、中のディスクイメージを選んでください。',
          };
        }
        const why = notD88[code(v.problem)];
        return {
          headline: 'D88 ディスクイメージではありません。',
          points: [why ? why(v.problem) : `D88 ファイルとして読めません（${code(v.problem)}）。`],
          todo: 'D88 ファイル（.d88・.d77・.88d・.d68・.1dd）、ベタイメージ（.2d）、ImageDisk ファイル（.imd）、またはそれを入れた zip ファイルを選んでください。',
        };
      }
      default: {
        const said = failures[code(v.problem)];
        const [headline, todo] = typeof said === 'function' ? said(v.problem)
            : said ?? [`ファイルを読めませんでした（${code(v.problem)}）。`, 'もう一度試してください。'];
        return { headline, points: [], todo };
      }
    }
  }

  // 合わせたディスクのセクタ。「トラック 23 セクタ 5」、ID がトラックのいつものものでなければ ID ごと。
  const mergedSector = (s) => (s.usual ? where(s) : `トラック ${s.track} セクタ ID C${s.c} H${s.h} R${s.sector} N${s.n}`);
  const NAMES_SHOWN = 3;
  const quoted = (name) => `「${name}」`;
  const names = (list) => [...list.slice(0, NAMES_SHOWN).map(quoted),
    ...(list.length > NAMES_SHOWN ? [`ほか ${number(list.length - NAMES_SHOWN)} 個`] : [])].join('、');
  const diskName = (disk) => (disk.disk ? `Disk ${disk.disk}` : '別のディスク');
  const moreSectors = (all, shown) => (all.length > shown.length ? [...shown, `ほか ${number(all.length - shown.length)} セクタ`] : shown);

  // 合わせたディスクのファイルが完全でない理由。そのファイルのセクタで、どの吸い出しも正しく読めていないもの、どの吸い出しにもないもの。
  function combinedBadFile(file) {
    const clauses = [];
    if (file.missing.length > 0) {
      clauses.push(`${moreSectors(file.missing, file.missing.slice(0, SECTORS_SHOWN).map(mergedSector)).join('、')}はどの吸い出しにもありません`);
    }
    if (file.unsound.length > 0) {
      const shown = file.unsound.slice(0, SECTORS_SHOWN).map((s) => `${mergedSector(s)}（${statusName(s.status)}）`);
      clauses.push(`${moreSectors(file.unsound, shown).join('、')}をどの吸い出しも正しく読めていません`);
    }
    if (clauses.length === 0) return `${file.file} は、合わせたディスクから取り出せませんでした。`;
    return `${file.file} は完全ではありません。${clauses.join('。')}。`;
  }

  // 正しく読めているのに、吸い出しによって内容が違うセクタ。
  function conflict(c) {
    const [taken, ...others] = c.sides;
    return `${mergedSector(c)} は、どの吸い出しも正しく読めていますが、内容が食い違います。${names(taken)}の内容を使いました。${others.map(names).join('、')}は別の内容です。`;
  }

  const combineProblems = {
    cannot_open: (p) => `${p.name ? quoted(p.name) : '吸い出しの 1 つ'}をもう一度読めませんでした。`,
    no_disk: () => 'もう一度読むと、どれもこのセットのディスクとして読めませんでした。',
    too_many_records: (p) => `トラック ${p.track} に、D88 のトラックに入りきらない数のセクタがあります。`,
    too_large: () => '合わせたディスクが、D88 ファイルの上限の 2 GiB に収まりません。',
    write_failed: () => 'ページのメモリが足りなくなりました。',
    crashed: () => 'ページの読み取りが止まりました。',
    no_report: () => 'ページの読み取りから報告がありませんでした。',
    refused: () => 'D88 ファイルの書き出しが、合わせたディスクを受け付けませんでした。',
  };

  const CONFLICTS_SHOWN = 4;
  const TRACKS_TO_READ_SHOWN = 8;
  function combined(v) {
    if (v.kind === 'failed') {
      const why = combineProblems[code(v.problem)];
      return {
        headlines: [`${number(v.dumps.length)} 個の吸い出しを合わせられませんでした。${why ? why(v.problem) : `（${code(v.problem)}）`}`],
        points: [],
        todo: '下のファイルは、1 つのフォルダでそれぞれの吸い出しに d88cut を順に実行したときと同じく、後の吸い出しのものが前のものを置き換えています。',
      };
    }
    // ディスクごとに 1 行。
    const headlines = v.disks.map((disk) => {
      const many = disk.dumps.length > 1;
      const dumps = `${number(disk.dumps.length)} 個の吸い出し（${names(disk.dumps.map((dump) => dump.name))}）`;
      const files = disk.files.length === 0 ? (many ? `${dumps}を合わせました。` : `${dumps}です。`)
          : disk.bad.length === 0
            ? `${dumps}${many ? 'を合わせて' : 'から'}、${number(disk.files.length)} ファイルすべてを欠けなく取り出せました。`
            : `${dumps}${many ? 'を合わせても' : 'だけでは'}、${number(disk.files.length)} ファイルのうち ${number(disk.bad.length)} ファイルが完全ではありません。`;
      const conflicts = disk.conflicts.length > 0 ? `吸い出しによって内容が食い違うセクタが ${number(disk.conflicts.length)} 個あります。` : '';
      return `${diskName(disk)}: ${files}${conflicts}`;
    });
    const conflicts = v.disks.flatMap((disk) => disk.conflicts);
    const points = [
      ...v.disks.flatMap((disk) => disk.bad.map(combinedBadFile)),
      ...conflicts.slice(0, CONFLICTS_SHOWN).map(conflict),
      ...(conflicts.length > CONFLICTS_SHOWN ? [`ほかに、吸い出しによって内容が食い違うセクタが ${number(conflicts.length - CONFLICTS_SHOWN)} 個あります。`] : []),
      ...v.stops.map((s) => `${quoted(s.name)}は ${number(s.offset)} バイト目から先を読めませんでした。そこから先は、その吸い出しにないものとして扱いました。`),
    ];
    const disagree = conflicts.length > 0
        ? '食い違うセクタには、より多くの吸い出しにある内容（同じ数なら先に選んだ吸い出しのもの）を使いました。どれが正しいかは、もう一度吸い出すとわかります。' : '';
    if (v.kind === 'whole') {
      return { headlines, points, todo: `下からファイルをダウンロードしてください。合わせたディスクイメージもダウンロードできます。${disagree}` };
    }
    const reread = v.disks.filter((disk) => disk.reread.length > 0).map((disk) => {
      const tracks = disk.reread.slice(0, TRACKS_TO_READ_SHOWN).map((t) => `シリンダ ${t.cylinder} ヘッド ${t.head}`);
      if (disk.reread.length > TRACKS_TO_READ_SHOWN) tracks.push(`ほか ${number(disk.reread.length - TRACKS_TO_READ_SHOWN)} トラック`);
      return `${diskName(disk)}（少なくとも${tracks.join('、')}）`;
    });
    return {
      headlines,
      points,
      todo: `どうすれば: できれば別のドライブで、またはヘッドを清掃してから、${reread.join('と')}をもう一度吸い出してください。新しい吸い出しをこれらと一緒に選べば、ページがすべてを合わせます。${disagree}`
          + 'それまでは、下のファイルは吸い出しを合わせて得られた分です。合わせたディスクイメージでは、どの吸い出しも正しく読めなかったセクタは、そのことが分かる印のまま残っています。',
    };
  }

  function summary(s) {
    // 何も取り出せなかった 1 つのファイルなら、その判定がすべて。
    if (s.single && !['whole', 'damaged', 'cut_short'].includes(s.single.verdict.kind)) return verdict(s.single.verdict).headline;
    const sentences = [];
    const cutShort = s.kinds.cut_short;
    if (s.disks.length === 0) {
      sentences.push('Disk A・Disk B のイメージは見つかりませんでした。取り出したファイルはありません。');
    } else if (s.badFiles === 0) {
      sentences.push(`${disks(s.disks)} の ${number(s.files)} ファイルすべてを、欠けなく取り出せました。`);
    } else {
      // 途中で切れたファイルのことは、後の文が言う。
      const damaged = s.badKinds.includes('damaged');
      const combined = s.badKinds.includes('combined');
      sentences.push(`${disks(s.disks)} の ${number(s.files)} ファイルのうち ${number(s.badFiles)} ファイルが完全ではありません。${
        combined ? 'どの吸い出しも正しく読めなかったセクタがあります。' : damaged ? '吸い出しに傷があります。' : ''}`);
    }
    if (s.combined > 0) sentences.push(`${number(s.combined)} 個の吸い出しを合わせました。`);
    if (s.missingDisks.length > 0) {
      sentences.push(`${disks(s.missingDisks)} は選んだファイルの中にありませんでした。すべてのファイルを得るには、そのイメージも選んでください。`);
    }
    if (!s.single) {
      const kinds = Object.entries(s.kinds).filter(([, n]) => n > 0).map(([kind, n]) => kindNames[kind](n));
      sentences.push(`${number(s.count)} 個のファイルを読みました（${kinds.join('、')}）。`);
    }
    if (cutShort > 0) {
      sentences.push(s.single ? 'ファイルが途中で切れています。もう一度手に入れてください。'
          : `${number(cutShort)} 個のファイルが途中で切れています。もう一度手に入れてください。`);
    }
    if (s.stopped > 0) sentences.push(s.single ? '最後まで読めませんでした。' : `${number(s.stopped)} 個のファイルは最後まで読めませんでした。`);
    return sentences.join('');
  }

  const recognitions = {
    no_mark: () => 'このセットの印なし',
    no_boot_sector: () => 'ブートセクタなし',
    short_boot_sector: (r) => `ブートセクタが ${bytes(r.bytes)}だけ`,
    boot_sector_size: (r) => `ブートセクタが ${bytes(r.bytes)}`,
  };
  const mediaNames = { '2d': '2D', '2dd': '2DD', '2hd': '2HD' };
  const formats = { d88: 'D88 ファイル', raw_2d: 'ベタイメージ（2D）', imd: 'ImageDisk ファイル' };

  (self.d88cutText ??= {}).ja = {
    title: 'd88cut: 2 枚組ディスクのファイルを D88 イメージから取り出す',
    intro: 'D88 ディスクイメージから、2 枚組ディスクの 6 つのファイルを d88cut と同じように取り出し、吸い出しが無事かどうかを知らせます。',
    private: 'ファイルはお使いの機器から出ません。このページはファイルをその場で読み、どこにも送りません。オフラインでも使えます。',
    pick: 'ディスクイメージを選ぶ…',
    pickHint: 'D88 ファイル（.d88・.d77・.88d・.d68・.1dd、名前は問いません）、ベタイメージ（.2d）、ImageDisk ファイル（.imd）、またはそれらを入れた zip ファイル。Disk A と Disk B を一緒に選べます。',
    drop: 'このページのどこかへドロップしても読めます。',
    busy: '前に選んだファイルをまだ読んでいます。終わってから、もう一度選んでください。',
    reading: (count) => `${number(count)} 個のファイルを読んでいます…`,
    progress: ({ name, done, waiting }) => `${name} を読んでいます…${waiting > 0 ? `これまでに ${number(done)} 個のファイルを読みました。すべて読み終えてから表示します。` : ''}`,
    combining: (count) => `${number(count)} 個の吸い出しを合わせています…`,
    combined,
    combinedTitle: (count) => `${number(count)} 個の吸い出しを合わせた結果`,
    combinedFiles: '合わせたディスクから取り出したファイルと、合わせたディスクイメージ',
    mergedFile: (n) => `${bytes(n)}、合わせたディスクイメージ`,
    combinedDisk: (disk) => `${diskName(disk)}: 合わせた吸い出しと、それぞれから使ったセクタの数`,
    // 吸い出しの名前の後。
    dumpGave: (dump) => `${dump.image > 0 ? ` のイメージ #${dump.image}` : ''}: ${number(dump.sectors)} セクタ`,
    summary,
    verdict,
    stopped: (s) => (stops[code(s)] ?? ((x) => `読み取りが途中で止まりました（${code(x)}）。`))(s),
    stoppedTodo: '読んでいる間にファイルが変わったのかもしれません。最後まで読むには、もう一度選んでください。',
    allFiles: (n) => `全 ${number(n)} ファイル（.zip）`,
    saveFolder: 'フォルダに保存…',
    saved: ({ count, folder }) => `${number(count)} ファイルを「${folder}」に保存しました。`,
    saveFailed: ({ folder, detail }) => `「${folder}」に保存できませんでした: ${detail}`,
    zipOthers: (names) => `この zip にある、ディスクイメージでないファイル: ${names.slice(0, 10).join('、')}${names.length > 10 ? `、ほか ${number(names.length - 10)} 個` : ''}`,
    filesOf: (name) => `${name} から取り出したファイル`,
    bytes,
    number,
    details: '詳しく',
    technical: (detail) => `技術的な詳細: ${detail}`,
    fileFacts: ({ format, images, size: fileSize }) => `${formats[format] ?? (format === null ? 'D88 ファイルではありません' : String(format))}: ${bytes(fileSize)}、イメージ ${number(images)} 個。`,
    linesHeading: 'd88cut の出力',
    exitStatus: (status) => `d88cut は終了ステータス ${status} で終わりました。`,
    imageTitle: (image) => (image.name ? `イメージ #${image.index}「${image.name}」` : `イメージ #${image.index}`),
    labels: { disk: 'ディスク', media: 'メディア', tracks: 'トラック数', where: 'ファイル内の位置', boot: 'ブートセクタ' },
    recognition: (image) => (image.disk ? `Disk ${image.disk}`
        : `Disk A・B ではない: ${(recognitions[code(image.reason)] ?? (() => String(code(image.reason))))(image.reason ?? {})}`),
    media: (image) => `${mediaNames[code(image.media)] ?? `その他（${hex(image.media?.byte)}）`}${image.write_protected ? '、ライトプロテクト' : ''}`,
    where: (image) => `${number(image.offset)} バイト目から ${bytes(image.size)}`
        + (image.cut_short ? `（ファイルはそのうち ${bytes(image.cut_short.held)}で終わっています）` : ''),
    boot: (image) => [
      image.boot_status ? `${statusName(image.boot_status)}（${hex(image.boot_status.byte)}）` : '',
      image.boot_filler ? '吸い出しツールが読めていません（代わりの文字列）' : '',
    ].filter(Boolean).join('、'),
    cutEntry: (entry) => `${entry.file}: ${bytes(entry.size)}のうち ${bytes(entry.got)}${entry.stop ? `（${stopClause(entry.stop)}）` : ''}`
        + (entry.unsound?.length > 1 ? `、ほかに ${number(entry.unsound.length - 1)} セクタが正しく読めていません` : ''),
  };
})();
