// The picture of the disk: what a cell tells when the keyboard or the mouse
// reaches it, where the cuts read and where their runs stopped, and the disks
// of every size and the most images.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { join } from 'node:path';

import {
  kNearTop, launch, openPage, rowInView, runPage, samples, testDisks,
} from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function pageOn(t, disk, program) {
  const { page } = await openPage(browser);
  t.after(() => page.close());
  assert.equal(await runPage(page, disk, program), 'done');
  await page.waitFor(() => document.getElementById('map').dataset.image !== undefined);
  return page;
}

// Moves the keyboard to a track's row and a cell of it (End: its last).
async function keyTo(page, row, cell) {
  const rows = await page.evaluate(() => page.map.rows.length);
  await page.press('#map', ['Home', ...Array(rows).fill('ArrowUp'), ...Array(row).fill('ArrowDown'),
    ...(cell === 'End' ? ['End'] : Array(cell).fill('ArrowRight'))]);
  return page.text('#cell-info');
}

const kHowToExplore = 'Point at a sector to read its ID, size and marks, or focus the map and ' +
  'move with the arrow keys.';

describe('a first look at the map', () => {
  // DRIVER is cut from track 45 on. A 2HD disk's tracks hold 8 sectors of
  // 1,024 bytes: no cut reads there, and DRIVER's and MUS00's runs stop at
  // once on track 45.
  for (const [disk, what] of [[join(samples, 'damaged.d88'), 'the first track a cut reads'],
    [join(testDisks, '2hd.d88'), 'the first stop, where no cut reads']]) {
    test(`it opens on ${what}, near the top`, { timeout: 60_000 }, async (t) => {
      const page = await pageOn(t, disk, 'marlrip');
      assert.deepEqual(await rowInView(page, 45), kNearTop);
    });
  }

  test('another image keeps the rule: its cuts, else its first track', { timeout: 60_000 },
    async (t) => {
      // quenrip cuts MUS02 from the campaign disk (image 2) at track 56, and
      // DRIVER from the program disk (image 3) at track 5; the user disk
      // (image 1) gives it nothing.
      const page = await pageOn(t, join(samples, 'game.d88'), 'quenrip');
      assert.equal(await page.attribute('#map', 'data-image'), '2');
      assert.deepEqual(await rowInView(page, 56), kNearTop);
      for (const [image, track] of [['3', 5], ['1', 0], ['2', 56]]) {
        await page.select('#image', image);
        await page.waitFor((n) => document.getElementById('map').dataset.image === n, image);
        assert.deepEqual(await rowInView(page, track), kNearTop, `image ${image}`);
      }
    });

  test('until a cell is chosen, the bar says how to explore the map', { timeout: 60_000 },
    async (t) => {
      const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
      assert.equal(await page.text('#cell-info'), kHowToExplore);
      // Pointing at a cell tells it; leaving the map tells how again.
      const { cell, row } = await page.evaluate(() => page.map.geometry);
      const label = await page.evaluate(() => DiskMap.kLabel);
      await page.hover('#map', label + 2, 45 * row + 5);
      assert.match(await page.text('#cell-info'), /^track 45 \(C 22 H 1\), sector 1 of 16 stored/);
      await page.hover('footer', 1, 1);
      assert.equal(await page.text('#cell-info'), kHowToExplore);
      // The keyboard chooses a cell, which the bar then keeps.
      assert.match(await keyTo(page, 46, 0), /^track 46 \(C 23 H 0\), sector 1 of 16 stored/);
      await page.hover('#map', label + cell + 2, 45 * row + 5);
      await page.hover('footer', 1, 1);
      assert.match(await page.text('#cell-info'), /^track 46 \(C 23 H 0\), sector 1 of 16 stored/);
    });
});

describe('the damaged sample under marlrip', () => {
  test('each cell tells its ID, size and marks to the keyboard', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
    assert.equal(await keyTo(page, 0, 0),
      'track 0 (C 0 H 0), sector 1 of 16 stored: C 0 H 0 R 1 N 1, 256 bytes of data. no marks.');
    // Sectors are stored three apart: R 5 is the thirteenth.
    assert.equal(await keyTo(page, 46, 12),
      'track 46 (C 23 H 0), sector 13 of 16 stored: C 23 H 0 R 5 N 2, 256 bytes of data. ' +
      'marks: R 5 has N 2 (512 bytes).');
    assert.equal(await keyTo(page, 45, 9),
      'track 45 (C 22 H 1), sector 10 of 16 stored: C 22 H 1 R 12 N 1, 256 bytes of data. ' +
      'no marks. read for DRIVER (1 of 4).');
    // One row up and one cell back from there.
    await page.press('#map', ['ArrowUp', 'ArrowLeft']);
    assert.match(await page.text('#cell-info'), /^track 44 \(C 22 H 0\), sector 9 of 16 stored/);
  });

  test('the runs\' stops are marked with their reasons', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
    // MUS00 asks for R 5 with N 1, which track 46 does not hold: the stop
    // stands after the track's sectors.
    assert.equal(await keyTo(page, 46, 'End'),
      'track 46 (C 23 H 0): no sector. MUS00 stopped here: track 46 (C 23 H 0) ' +
      'R 5 N 1: no such sector on track 46 (the track holds it with N 2 (512 bytes)).');
    // Track 48 is gone from the table: it gets a row for the stop.
    assert.equal(await keyTo(page, 48, 0),
      'track 48 (C 24 H 0): no sector. MUS01 stopped here: track 48 ' +
      '(C 24 H 0) R 3 N 1: track 48 is not in the image.');
    const stops = await page.texts('#stops li');
    assert.deepEqual(stops, [
      '\u00d7 MUS00 (image 1): track 46 (C 23 H 0) R 5 N 1: no such sector on ' +
      'track 46 (the track holds it with N 2 (512 bytes))',
      '\u00d7 MUS01 (image 1): track 48 (C 24 H 0) R 3 N 1: track 48 is not in the image',
    ]);
    // Each row names, after its cells, the files read from it and the runs
    // that stopped on it.
    const notes = await page.evaluate(() => Object.fromEntries(page.map.rows
      .map((row) => [row.track.index, DiskMap.rowNote(row)]).filter(([, note]) => note !== '')));
    assert.deepEqual(notes, {
      45: 'DRIVER  MUS00',
      46: 'MUS00  \u00d7 MUS00: no such sector on track 46 (the track holds it with N 2 (512 bytes))',
      48: '\u00d7 MUS01: track 48 is not in the image',
    });
    const legend = await page.texts('#legend li[data-kind="cut"]');
    assert.deepEqual(legend, ['read for DRIVER', 'read for MUS00', 'read for MUS01']);
    // A cross is drawn where each run stopped: its strokes cross a line
    // three quarters down the cell, which no sector's cell darkens.
    const dark = (track, place) => page.evaluate(([index, at]) => {
      const { geometry: g, canvas, rows } = page.map;
      const y = rows.findIndex((r) => r.track.index === index);
      const cell = at === 'last' ? rows[y].cells.length - 1 : at;
      const scale = window.devicePixelRatio || 1;
      const { data } = canvas.getContext('2d').getImageData(
        Math.floor((DiskMap.kLabel + cell * g.cell) * scale),
        Math.floor((y * g.row + g.row * 0.75) * scale), Math.floor(g.cell * scale), 1);
      let count = 0;
      // Dark, and not the clear gap between cells.
      for (let i = 0; i < data.length; i += 4) {
        count += data[i + 3] > 128 && Math.max(data[i], data[i + 1], data[i + 2]) < 96;
      }
      return count;
    }, [track, place]);
    assert.ok(await dark(46, 'last') >= 2);
    assert.ok(await dark(48, 0) >= 2);
    assert.equal(await dark(46, 0), 0);
  });

  test('the R numbers missing from a track get cells of their own', { timeout: 60_000 },
    async (t) => {
      const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
      // The file ends inside track 70 after seven sectors and a part: eight R
      // numbers are missing, the first R 2.
      assert.equal(await keyTo(page, 70, 8), 'track 70 (C 35 H 0): R 2 missing.');
    });

  test('hovering over a cell tells the same as the keyboard', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
    const { cell, row, label } = await page.evaluate(() => ({
      ...page.map.geometry, label: DiskMap.kLabel,
    }));
    await page.hover('#map', label + 12 * cell + 2, 46 * row + 5);
    const told = await page.text('#cell-info');
    assert.match(told, /^track 46 \(C 23 H 0\), sector 13 of 16 stored: C 23 H 0 R 5 N 2/);
    assert.equal(await page.attribute('#map', 'title'), told);
  });
});

test('each stop reason is marked where the run stopped', { timeout: 120_000 }, async (t) => {
  const cases = [
    // MUS00 runs on into track 48 too, and stops first.
    ['trackAbsent', 48, 0, /^track 48 \(C 24 H 0\): no sector\. MUS00 stopped here: track 48 \(C 24 H 0\) R \d+ N 1: track 48 is not in the image/],
    ['trackBeyondImage', 48, 0, /^track 48 \(C 24 H 0\): no sector\. MUS00 stopped here: track 48 \(C 24 H 0\) R \d+ N 1: track 48 lies beyond the image/],
    ['trackPastFileEnd', 48, 0, /^track 48 \(C 24 H 0\): no sector\. MUS00 stopped here: track 48 \(C 24 H 0\) R \d+ N 1: track 48 starts past the end of the file/],
    ['noSuchSector', 48, 'End', /^track 48 \(C 24 H 0\): no sector\. MUS01 stopped here: track 48 \(C 24 H 0\) R \d+ N 1: no such sector on track 48/],
    ['shortData', 48, 4, /^track 48 \(C 24 H 0\), sector 5 of 16 stored: C 24 H 0 R 5 N 1, 200 bytes of data\. no marks\. MUS01 stopped here: track 48 \(C 24 H 0\) R \d+ N 1: its data is 200 bytes, fewer than the 256 asked/],
    ['fileEnds', 48, 4, /^track 48 \(C 24 H 0\), sector 5 of 5 stored: C 24 H 0 R 5 N 1, 256 bytes of data\. no marks\. MUS01 stopped here: track 48 \(C 24 H 0\) R \d+ N 1: the file ends inside its data/],
  ];
  for (const [reason, row, cell, told] of cases) {
    const page = await pageOn(t, join(testDisks, `stop-${reason}.d88`), 'marlrip');
    assert.match(await keyTo(page, row, cell), told, reason);
  }
});

test('deleted data, a read status and other marks are told', { timeout: 60_000 }, async (t) => {
  const page = await pageOn(t, join(testDisks, 'marks.d88'), 'marlrip');
  const told = [];
  for (let cell = 1; cell <= 5; ++cell) told.push(await keyTo(page, 1, cell));
  assert.match(told[0], new RegExp('R 2 N 1, 256 bytes of data\\. marks: R 2 holds deleted data; ' +
    'R 2 was read with status 0x00 \\(normal\\), though it holds deleted data\\.$'));
  assert.match(told[1], new RegExp('R 3 N 1, 256 bytes of data\\. marks: R 3 was read with ' +
    'status 0xB0 \\(CRC error in the data field\\)\\.$'));
  assert.match(told[2], /R 4 N 1, 256 bytes of data\. marks: R 4 is single density\.$/);
  assert.match(told[3], /R 5 N 1, 256 bytes of data\. no marks\.$/);
  assert.match(told[4], /C 7 H 1 R 6 N 1, 256 bytes of data\. marks: R 6 has C 7 H 1\.$/);
  // Each of those cells is filled in its legend item's colour.
  const kinds = ['deleted', 'status', 'unusual', 'sector'];
  const filled = await page.evaluate((count) => {
    const { geometry: g, canvas } = page.map;
    const scale = window.devicePixelRatio || 1;
    return Array.from({ length: count }, (_, k) => {
      // Near the cell's top right, clear of its R, its frame and a cut's band.
      const [r, gr, b] = canvas.getContext('2d').getImageData(
        Math.floor((DiskMap.kLabel + (k + 2) * g.cell - 4) * scale),
        Math.floor((g.row + 5) * scale), 1, 1).data;
      return `rgb(${r}, ${gr}, ${b})`;
    });
  }, kinds.length);
  assert.deepEqual(filled, await page.evaluate((list) => list.map((kind) => getComputedStyle(
    document.querySelector(`#legend li[data-kind="${kind}"] .swatch`)).backgroundColor), kinds));
});

describe('disks of every size', () => {
  for (const [disk, rows, sectors] of [['2d', 80, 16], ['2dd', 160, 16], ['2hd', 154, 8]]) {
    test(`${disk}: a row a track, a cell a sector, each wide enough for its R`,
      { timeout: 60_000 }, async (t) => {
        const page = await pageOn(t, join(testDisks, `${disk}.d88`), 'marlrip');
        const drawn = await page.evaluate(() => ({
          rows: page.map.rows.length,
          cells: page.map.rows.map((r) => r.cells.filter((c) => c.kind === 'sector').length),
          cell: page.map.geometry.cell,
        }));
        assert.equal(drawn.rows, rows);
        assert.ok(drawn.cells.every((n) => n === sectors), `cells a row: ${drawn.cells}`);
        assert.ok(drawn.cell >= 16, `cells ${drawn.cell} pixels wide`);
        assert.match(await keyTo(page, rows - 1, sectors - 1),
          new RegExp(`^track ${rows - 1} \\(C ${(rows - 1) >> 1} H 1\\), sector ${sectors} of ` +
            `${sectors} stored: `));
      });
  }

  test('64 images: the chosen one is drawn', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(testDisks, '64-images.d88'), 'marlrip');
    assert.equal(await page.count('#image option'), 64);
    assert.equal(await page.attribute('#map', 'data-image'), '1');
    await page.select('#image', '64');
    await page.waitFor(() => document.getElementById('map').dataset.image === '64');
    assert.equal(await page.evaluate(() => page.map.rows.length), 4);
    assert.match(await page.text('#image option:checked'), /^64: DISK 64 \(2D/);
  });
});
