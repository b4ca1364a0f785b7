// The picture of one disk image: a row a track, a cell a sector in stored
// order, drawn from d88info's JSON report. What the cells say (IDs, sizes,
// marks, which file a cut reads from them, where and why a run stopped) is the
// report's; the map only places it.
'use strict';

class DiskMap {
  constructor(canvas, info) {
    this.canvas = canvas;
    this.info = info;
    this.rows = [];
    this.focus = { row: 0, cell: 0 };
    this.chosen = false;  // whether the keyboard or a click has chosen a cell
    this.geometry = null;
    canvas.addEventListener('mousemove', (e) => this.hover(e));
    canvas.addEventListener('mouseleave', () => this.tell(this.chosenCell()));
    canvas.addEventListener('focus', () => {
      this.chosen = true;
      this.tell(this.focused());
    });
    canvas.addEventListener('keydown', (e) => this.key(e));
    canvas.addEventListener('click', (e) => {
      const at = this.cellAt(e);
      if (at) this.moveTo(at.row, at.cell);
    });
  }

  clear() {
    this.rows = [];
    this.canvas.width = 0;
    this.canvas.height = 0;
    this.tell(null);
  }

  // The cuts' colours, in the order of the files they write.
  static colours(cuts) {
    const kPalette = ['#1e88e5', '#43a047', '#00897b', '#8e24aa', '#6d4c41', '#3949ab'];
    const colours = new Map();
    for (const cut of cuts) {
      if (!colours.has(cut.file)) colours.set(cut.file, kPalette[colours.size % kPalette.length]);
    }
    return colours;
  }

  // With `marks` 'compared', the item for what differs from the other dump;
  // with 'merged', those for where the merge took sectors from.
  static legend(list, cuts, marks) {
    const entries = [
      ['sector', DiskMap.kFill.normal, 'a sector'],
      ['other-size', DiskMap.kFill.otherSize, 'another size than the track asks for'],
      ['unusual', DiskMap.kFill.unusual, 'another cylinder or side, single density, R repeated'],
      ['deleted', DiskMap.kFill.deleted, 'deleted data'],
      ['status', DiskMap.kFill.status, 'a read status other than 0'],
      ['missing', '#ffffff', 'an R missing from the track\u2019s range'],
      ['stop', '#000000', '\u00d7 where a run stopped'],
    ];
    for (const [file, colour] of DiskMap.colours(cuts)) {
      entries.push(['cut', colour, `read for ${file}`]);
    }
    if (marks === 'compared') entries.push(['differs', DiskMap.kDiffers, 'differs from the other dump']);
    if (marks === 'merged') {
      for (const [outcome, { colour, text }] of Object.entries(DiskMap.kOutcomes)) {
        entries.push([outcome, colour, text]);
      }
    }
    list.replaceChildren(...entries.map(([kind, colour, text]) => {
      const item = document.createElement('li');
      item.dataset.kind = kind;
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = colour;
      item.append(swatch, text);
      return item;
    }));
  }

  static stops(box, cuts) {
    const list = document.createElement('ul');
    for (const cut of cuts) {
      if (!cut.stop) continue;
      const item = document.createElement('li');
      item.textContent = `\u00d7 ${cut.file} (image ${cut.image}): ${cut.stop.text}`;
      list.append(item);
    }
    box.replaceChildren(...(list.children.length > 0 ? [list] : []));
  }

  // Lays out the image's rows: its tracks with their sectors, the R numbers
  // missing from them, and the places where runs stopped outside any sector;
  // with a comparison, what differs from the other dump; with a merge (the
  // image is the merged one), where its sectors came from.
  draw(image, allCuts, { comparison, merge } = {}) {
    const cuts = allCuts.filter((c) => c.image === image.position);
    const fields = image.sectorFields;
    const field = (name) => fields.indexOf(name);
    const width = fields.length;
    this.rows = image.tracks.map((track) => {
      const cells = [];
      const stored = track.sectors.length / width;
      for (let i = 0; i < stored; ++i) {
        const s = track.sectors.subarray(i * width, (i + 1) * width);
        const id = { c: s[field('c')], h: s[field('h')], r: s[field('r')], n: s[field('n')] };
        cells.push({
          kind: 'sector', ordinal: i + 1, stored, id,
          dataSize: s[field('dataSize')], deleted: s[field('deleted')], status: s[field('status')],
          marks: track.unusual.filter((f) => f.r === id.r && f.kind !== 'missingR'),
          reads: [], stops: [],
        });
      }
      for (const f of track.unusual) {
        if (f.kind === 'missingR') cells.push({ kind: 'missing', finding: f, reads: [], stops: [] });
      }
      return { track, cells, compared: null, elsewhere: [] };
    });
    // d88info says which stored sector each read and each stop is: its place
    // in the track, the cells' order.
    for (const cut of cuts) {
      cut.read.forEach((at, k) => {
        const cell = DiskMap.cellAtPlace(this.rowOf(at.track), at.sector);
        if (cell) cell.reads.push({ file: cut.file, ordinal: k + 1, of: cut.read.length });
      });
      if (!cut.stop) continue;
      const stop = cut.stop;
      const row = this.rowOf(stop.track, stop.trackName);
      let cell = DiskMap.cellAtPlace(row, stop.sector);
      if (!cell) {
        cell = { kind: 'stop', reads: [], stops: [] };
        row.cells.push(cell);
      }
      cell.stops.push({ file: cut.file, stop });
    }
    this.markDifferences(image.position, comparison);
    this.markMerge(image.position, merge);
    this.colours = DiskMap.colours(cuts);
    // A first look starts at the first track the comparison or the merge
    // marks, else where the cuts are: at the first track a cut reads or a run
    // stops on, else at the first track.
    const marked = this.rows.findIndex((r) => DiskMap.rowDiffers(r) ||
      r.cells.some((c) => c.differs || c.merged));
    const cut = this.rows.findIndex((r) => r.cells.some((c) => c.reads.length + c.stops.length > 0));
    this.focus = { row: Math.max(0, marked >= 0 ? marked : cut), cell: 0 };
    this.chosen = false;
    this.layout();
    this.paint();
    this.tell(null);
    this.scrollToRow(this.focus.row);
    this.canvas.dataset.image = image.position;
  }

  // The row of a track, made where the image doesn't hold the track, with the
  // name d88info gives it.
  rowOf(index, name) {
    let row = this.rows.find((r) => r.track.index === index);
    if (!row) {
      row = {
        track: { index, name, absent: true, unusual: [], problems: [] }, cells: [], compared: null,
        elsewhere: [],
      };
      this.rows.push(row);
      this.rows.sort((a, b) => a.track.index - b.track.index);
    }
    return row;
  }

  // The cell of the sector stored at a place of the track, from 1.
  static cellAtPlace(row, place) {
    return place && place <= row.cells.length && row.cells[place - 1].kind === 'sector' ?
      row.cells[place - 1] : undefined;
  }

  // What differs from the other dump, as d88info's comparison says: each
  // sector this dump holds that the map has a cell for, at its place; the
  // others on their track's row, as does what is so of a track, or of the
  // image, as a whole.
  markDifferences(position, comparison) {
    const image = comparison && comparison.images.find((i) => i.position === position);
    if (!image) return;
    if (image.text) {
      for (const row of this.rows) row.compared = { name: row.track.name, text: image.text };
    }
    for (const track of image.tracks) {
      const row = this.rowOf(track.index, track.name);
      row.compared = track;
      for (const sector of track.sectors) {
        DiskMap.mark(row, sector.in === 'second' ? undefined : sector.firstSector, 'differs', sector);
      }
    }
  }

  // Where the merge took each sector it didn't find alike in every dump, as
  // d88merge says: on the sector's cell at its place in the merged track, or
  // on its track's row where the map has no cell for it.
  markMerge(position, merge) {
    const image = merge && merge.images.find((i) => i.position === position);
    if (!image) return;
    for (const track of image.tracks) {
      const row = this.rowOf(track.index);
      for (const sector of track.sectors) DiskMap.mark(row, sector.sector, 'merged', sector);
    }
  }

  // What a report says of a sector, on the cell at its place, or on its row
  // where the map has no cell for it.
  static mark(row, place, key, sector) {
    const cell = DiskMap.cellAtPlace(row, place);
    if (cell) cell[key] = sector;
    else row.elsewhere.push(sector);
  }

  layout() {
    const most = Math.max(1, ...this.rows.map((r) => r.cells.length));
    const room = Math.max(320,
      (this.canvas.parentElement.clientWidth || 960) - DiskMap.kLabel - DiskMap.kNotes);
    const cell = Math.max(3, Math.min(24, Math.floor(room / most)));
    // Room behind the cells for the longest row note, whole.
    const ctx = this.canvas.getContext('2d');
    ctx.font = DiskMap.kFont;
    const notes = Math.max(DiskMap.kNotes,
      ...this.rows.map((r) => Math.ceil(ctx.measureText(DiskMap.rowNote(r)).width) + 12));
    this.geometry = { cell, row: 18, width: DiskMap.kLabel + most * cell + notes };
    const scale = window.devicePixelRatio || 1;
    this.canvas.width = Math.ceil(this.geometry.width * scale);
    this.canvas.height = Math.ceil(Math.max(1, this.rows.length) * this.geometry.row * scale);
    this.canvas.style.width = `${this.geometry.width}px`;
    this.canvas.style.height = `${Math.max(1, this.rows.length) * this.geometry.row}px`;
    this.canvas.getContext('2d').setTransform(scale, 0, 0, scale, 0, 0);
  }

  static fill(cell) {
    if (cell.kind === 'missing') return '#ffffff';
    if (cell.kind === 'stop') return '#eeeeee';
    if (cell.status !== 0) return DiskMap.kFill.status;
    if (cell.deleted !== 0) return DiskMap.kFill.deleted;
    if (cell.marks.some((f) => f.kind === 'otherSize')) return DiskMap.kFill.otherSize;
    if (cell.marks.length > 0) return DiskMap.kFill.unusual;
    return DiskMap.kFill.normal;
  }

  paint() {
    const g = this.geometry;
    const ctx = this.canvas.getContext('2d');
    ctx.clearRect(0, 0, g.width, this.rows.length * g.row);
    ctx.font = DiskMap.kFont;
    ctx.textBaseline = 'middle';
    this.rows.forEach((row, y) => {
      const top = y * g.row;
      const t = row.track;
      ctx.fillStyle = DiskMap.rowDiffers(row) ? DiskMap.kDiffers :
        t.problems.length > 0 ? '#c62828' : '#37474f';
      ctx.fillText(DiskMap.label(row), 2, top + g.row / 2);
      row.cells.forEach((cell, x) => this.paintCell(ctx, cell, DiskMap.kLabel + x * g.cell, top));
      ctx.fillStyle = '#37474f';
      ctx.fillText(DiskMap.rowNote(row), DiskMap.kLabel + row.cells.length * g.cell + 6,
        top + g.row / 2);
    });
    this.paintFocus(ctx);
  }

  // A row's label: its track's name, as d88info names it.
  static label(row) {
    return row.track.name;
  }

  // Whether the comparison says something of the row that no cell of it shows.
  static rowDiffers(row) {
    return Boolean(row.compared && row.compared.text) || row.elsewhere.length > 0;
  }

  // After a row's cells: the files read from the track, the runs that stopped
  // on it with why, and what the comparison says of the track as a whole.
  static rowNote(row) {
    const read = new Set(row.cells.flatMap((c) => c.reads.map((r) => r.file)));
    const stops = row.cells.flatMap((c) => c.stops.map(({ file, stop }) => `\u00d7 ${file}: ${stop.why}`));
    const compared = row.compared && row.compared.text ? [row.compared.text] : [];
    return [...read, ...stops, ...compared].join('  ');
  }

  paintCell(ctx, cell, left, top) {
    const g = this.geometry;
    const w = g.cell - (g.cell > 4 ? 1 : 0);
    const h = g.row - 2;
    ctx.fillStyle = DiskMap.fill(cell);
    ctx.fillRect(left, top + 1, w, h);
    if (cell.kind === 'missing') {
      ctx.strokeStyle = '#90a4ae';
      ctx.setLineDash([2, 2]);
      ctx.strokeRect(left + 0.5, top + 1.5, w - 1, h - 1);
      ctx.setLineDash([]);
    }
    if (cell.reads.length > 0) {
      ctx.fillStyle = this.colours.get(cell.reads[0].file);
      ctx.fillRect(left, top + 1 + h * 0.55, w, h * 0.45);
    }
    const marked = cell.differs ? DiskMap.kDiffers :
      cell.merged ? DiskMap.kOutcomes[cell.merged.outcome].colour : null;
    if (marked) {
      ctx.strokeStyle = marked;
      ctx.lineWidth = 3;
      ctx.strokeRect(left + 1.5, top + 2.5, w - 3, h - 3);
      ctx.lineWidth = 1;
    }
    if (cell.stops.length > 0) {
      ctx.strokeStyle = '#000000';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(left + 1, top + 2);
      ctx.lineTo(left + w - 1, top + h);
      ctx.moveTo(left + w - 1, top + 2);
      ctx.lineTo(left + 1, top + h);
      ctx.stroke();
      ctx.lineWidth = 1;
    } else if (cell.kind === 'sector' && g.cell >= 16) {
      ctx.fillStyle = '#000000';
      ctx.fillText(String(cell.id.r), left + 2, top + 1 + h * 0.3);
    }
  }

  paintFocus(ctx) {
    if (document.activeElement !== this.canvas || !this.focused()) return;
    const g = this.geometry;
    ctx.strokeStyle = '#ff6f00';
    ctx.lineWidth = 2;
    ctx.strokeRect(DiskMap.kLabel + this.focus.cell * g.cell, this.focus.row * g.row + 1, g.cell - 1,
      g.row - 2);
    ctx.lineWidth = 1;
  }

  focused() {
    const row = this.rows[this.focus.row];
    return row && row.cells[this.focus.cell] ? { row: this.focus.row, cell: this.focus.cell } : null;
  }

  // The cell the keyboard or a click chose, or nothing before they have.
  chosenCell() {
    return this.chosen ? this.focused() : null;
  }

  cellAt(event) {
    if (!this.geometry) return null;
    const box = this.canvas.getBoundingClientRect();
    const x = event.clientX - box.left - DiskMap.kLabel;
    const y = event.clientY - box.top;
    const row = Math.floor(y / this.geometry.row);
    const cell = Math.floor(x / this.geometry.cell);
    if (x < 0 || !this.rows[row] || !this.rows[row].cells[cell]) return null;
    return { row, cell };
  }

  hover(event) {
    const at = this.cellAt(event);
    this.tell(at || this.chosenCell());
    this.canvas.title = at ? this.info.textContent : '';
  }

  key(event) {
    const moves = {
      ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0],
      Home: [0, -Infinity], End: [0, Infinity],
    };
    const move = moves[event.key];
    if (!move || this.rows.length === 0) return;
    event.preventDefault();
    const row = Math.max(0, Math.min(this.rows.length - 1, this.focus.row + move[0]));
    const last = Math.max(0, this.rows[row].cells.length - 1);
    const cell = Math.max(0, Math.min(last, this.focus.cell + move[1]));
    this.moveTo(row, cell);
  }

  moveTo(row, cell) {
    this.focus = { row, cell };
    this.chosen = true;
    this.paint();
    this.tell(this.focused());
    this.scrollToFocus();
  }

  // Shows the row near the top of the scrolled box, with the row above it.
  scrollToRow(row) {
    const box = this.canvas.parentElement;
    box.scrollTop = Math.max(0, (row - 1) * this.geometry.row);
    box.scrollLeft = 0;
  }

  // Keeps the focused cell in the scrolled box's view.
  scrollToFocus() {
    const g = this.geometry;
    const box = this.canvas.parentElement;
    const show = (start, size, scroll, view) =>
      start < scroll ? start : start + size > scroll + view ? start + size - view : scroll;
    box.scrollTop = show(this.focus.row * g.row, g.row, box.scrollTop, box.clientHeight);
    box.scrollLeft = show(DiskMap.kLabel + this.focus.cell * g.cell, g.cell, box.scrollLeft,
      box.clientWidth);
  }

  // What a cell holds, in words: its place, ID, size and marks.
  tell(at) {
    if (!at) {
      this.info.textContent = DiskMap.kHowToExplore;
      return;
    }
    const row = this.rows[at.row];
    const cell = row.cells[at.cell];
    const where = DiskMap.label(row);
    const parts = [];
    if (cell.kind === 'sector') {
      const { c, h, r, n } = cell.id;
      parts.push(`${where}, sector ${cell.ordinal} of ${cell.stored} stored: C ${c} H ${h} R ${r} ` +
        `N ${n}, ${cell.dataSize} bytes of data`);
      // The report's words; a mark it left unsaid (it says only so many of a
      // kind) is named from the header itself.
      const marks = cell.marks.map((f) => f.text);
      const said = (kind) => cell.marks.some((f) => f.kind === kind);
      if (cell.deleted !== 0 && !said('deletedData')) marks.push('deleted data');
      if (cell.status !== 0 && !said('status')) {
        marks.push(`read status 0x${cell.status.toString(16).padStart(2, '0')}`);
      }
      parts.push(marks.length > 0 ? `marks: ${marks.join('; ')}` : 'no marks');
    } else if (cell.kind === 'missing') {
      parts.push(`${where}: ${cell.finding.text}`);
    } else {
      parts.push(`${where}: no sector`);
    }
    for (const read of cell.reads) parts.push(`read for ${read.file} (${read.ordinal} of ${read.of})`);
    // The comparison's own words for the sector, the track and the sectors
    // of the track that have no cell.
    for (const said of [cell.differs, cell.merged]) {
      if (said) parts.push(`${said.name}: ${said.text}`);
    }
    if (row.compared && row.compared.text) parts.push(`${row.compared.name}: ${row.compared.text}`);
    for (const s of row.elsewhere) parts.push(`${s.name}: ${s.text}`);
    for (const { file, stop } of cell.stops) parts.push(`${file} stopped here: ${stop.text}`);
    this.info.textContent = parts.join('. ') + '.';
  }
}

DiskMap.kHowToExplore = 'Point at a sector to read its ID, size and marks, or focus the map ' +
  'and move with the arrow keys.';
DiskMap.kLabel = 136;  // room for a row's track name
DiskMap.kNotes = 320;  // room at the least for a row's files and stops
DiskMap.kFont = '11px monospace';
DiskMap.kDiffers = '#d81b60';  // what differs from the other dump
// The merge's outcomes other than "agreed", as d88merge names them.
DiskMap.kOutcomes = {
  repaired: { colour: '#2e7d32', text: 'repaired: a good copy in place of a damaged one' },
  added: { colour: '#1565c0', text: 'added: a sector not every dump holds' },
  conflict: { colour: '#c51162', text: 'conflict: good copies that differ' },
  damaged: { colour: '#4a148c', text: 'still damaged: no good copy' },
};
DiskMap.kFill = {
  normal: '#cfd8dc',
  otherSize: '#ffb74d',
  unusual: '#fff176',
  deleted: '#ba68c8',
  status: '#e53935',
};
