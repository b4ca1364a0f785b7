// The page as a whole: where it opens from, what it asks of the network,
// which program it picks, files in a row, a Japanese file name, files too
// large for it, and the crafted worst case.
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, truncateSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  launch, nativeResults, openPage, pagePath, pageResults, runPage, samples, scratch, version,
  waitForRun, testDisks,
} from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function freshPage(t, url) {
  const opened = await openPage(browser, url);
  t.after(() => opened.page.close());
  return opened;
}

test('opened from disk, it shows its version and asks nothing of the network',
  { timeout: 60_000 }, async (t) => {
    const { page, requests, errors } = await freshPage(t);
    assert.ok(page.url().startsWith('file://'));
    assert.equal(await page.text('#version'), version);
    assert.equal(await runPage(page, join(samples, 'game.d88')), 'done');
    await pageResults(page);
    assert.deepEqual(requests, []);
    assert.deepEqual(errors, []);
  });

test('served by a static host it works the same and asks for nothing more',
  { timeout: 60_000 }, async (t) => {
    const html = readFileSync(pagePath);
    const served = [];
    const server = createServer((request, response) => {
      served.push(request.url);
      response.writeHead(request.url === '/d88rip.html' ? 200 : 404,
        { 'content-type': 'text/html; charset=utf-8' });
      response.end(request.url === '/d88rip.html' ? html : '');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    t.after(() => new Promise((resolve) => server.close(resolve)));
    const url = `http://127.0.0.1:${server.address().port}/d88rip.html`;
    const { page, requests } = await freshPage(t, url);
    assert.equal(await runPage(page, join(samples, 'sample.d88')), 'done');
    const shown = await pageResults(page);
    const native = nativeResults(join(samples, 'sample.d88'), 'marlrip', t.after.bind(t));
    assert.deepEqual([...shown.files.keys()].sort(), [...native.files.keys()].sort());
    assert.deepEqual(requests, []);
    assert.deepEqual(served, ['/d88rip.html']);
  });

test('quenrip is chosen for a program or campaign disk, marlrip otherwise',
  { timeout: 60_000 }, async (t) => {
    const chosen = 'quenrip was chosen: the file holds its program or campaign disk.';
    const cases = [
      [join(samples, 'game.d88'), 'quenrip', chosen],
      [join(testDisks, 'campaign-only.d88'), 'quenrip', chosen],
      [join(samples, 'sample.d88'), 'marlrip', ''],
      [join(samples, 'damaged.d88'), 'marlrip', ''],
    ];
    for (const [disk, program, note] of cases) {
      const { page } = await freshPage(t);
      assert.equal(await runPage(page, disk), 'done');
      assert.equal(await page.checkedProgram(), program, disk);
      assert.equal(await page.text('#program-note'), note, disk);
    }
  });

test('a second file shows only its own results', { timeout: 60_000 }, async (t) => {
  const { page } = await freshPage(t);
  assert.equal(await runPage(page, join(samples, 'game.d88')), 'done');
  assert.equal(await runPage(page, join(samples, 'sample.d88')), 'done');
  const shown = await pageResults(page);
  const native = nativeResults(join(samples, 'sample.d88'), 'marlrip', t.after.bind(t));
  assert.deepEqual([...shown.files.keys()].sort(), [...native.files.keys()].sort());
  assert.equal(shown.zip.name, 'sample-marlrip.zip');
  assert.equal(shown.out, native.out);
  assert.equal(shown.diagnosis, native.diagnosis);
  assert.equal(shown.listing, native.listing);
  assert.equal(await page.checkedProgram(), 'marlrip');
  assert.equal(await page.count('#image option'), 1);
  assert.equal(await page.text('#program-note'), '');
  // The file input forgets its file so that it can take it again: the
  // page names the file it shows.
  assert.equal(await page.text('#chosen-file'), 'File: sample.d88');
  assert.equal(shown.status, 'sample.d88: marlrip finished with exit status 0.');
});

test('a file chosen while another runs replaces it', { timeout: 120_000 }, async (t) => {
  const { page } = await freshPage(t);
  assert.equal(await runPage(page, join(samples, 'damaged.d88')), 'done');
  // What the page shows as each status is written: the last run's results
  // are gone as the next starts, and its bar moves only once bytes are read.
  await page.evaluate(() => {
    const status = document.getElementById('status-text');
    const bar = document.getElementById('progress');
    window.shown = [];
    new MutationObserver(() => window.shown.push({
      text: status.textContent, results: document.getElementById('results').hidden,
      bar: bar.hidden ? 'hidden' : bar.hasAttribute('value') ? 'moving' : 'waiting',
    })).observe(status, { childList: true, characterData: true, subtree: true });
  });
  await page.chooseFile(join(testDisks, 'worst-64M.d88'));
  await page.waitFor(() => document.body.dataset.state === 'running');
  await page.waitFor(() => window.shown.some((s) => s.bar === 'moving'));
  const shown = await page.evaluate(() => window.shown);
  assert.deepEqual(shown[0], { text: 'Reading worst-64M.d88', results: true, bar: 'waiting' });
  assert.ok(shown.every((s) => s.results), JSON.stringify(shown));
  assert.equal(await runPage(page, join(samples, 'sample.d88')), 'done');
  const results = await pageResults(page);
  assert.deepEqual([...results.files.keys()].sort(), ['DRIVER', 'MUS00', 'MUS01']);
  // Nothing of the first run arrives later.
  await sleep(3000);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'done');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#downloads a[download]')]
    .map((a) => a.download)), ['DRIVER', 'MUS00', 'MUS01', 'sample-marlrip.zip']);
});

test('several files are read as one, joined in the order given', { timeout: 60_000 },
  async (t) => {
    // The campaign disk first: quenrip finds each disk wherever it stands.
    const parts = [join(testDisks, 'campaign-only.d88'), join(testDisks, 'program.d88')];
    const dir = scratch(t.after.bind(t));
    const joined = join(dir, 'campaign-only.d88+program.d88');
    writeFileSync(joined, Buffer.concat(parts.map((part) => readFileSync(part))));
    const { page } = await freshPage(t);
    assert.equal(await runPage(page, parts), 'done');
    assert.equal(await page.text('#chosen-file'), 'Files campaign-only.d88, program.d88, ' +
      'joined into one in this order: campaign-only.d88+program.d88');
    assert.equal(await page.checkedProgram(), 'quenrip');
    const shown = await pageResults(page);
    const native = nativeResults(joined, 'quenrip', t.after.bind(t));
    assert.deepEqual([...shown.files.keys()].sort(), ['DRIVER', 'MUS00', 'MUS01', 'MUS02']);
    for (const [name, bytes] of native.files) assert.ok(shown.files.get(name).equals(bytes), name);
    assert.equal(shown.out, native.out);
    assert.equal(shown.diagnosis, native.diagnosis);
    assert.equal(shown.listing, native.listing);
  });

test('files dropped on the page are run, several joined into one', { timeout: 60_000 },
  async (t) => {
    const { page } = await freshPage(t);
    // A drop as the browser makes it: the files in the event's DataTransfer.
    const drop = (files) => page.evaluate((parts) => {
      const transfer = new DataTransfer();
      for (const { name, bytes } of parts) {
        transfer.items.add(new File([Uint8Array.from(bytes)], name));
      }
      const event = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
      document.documentElement.dispatchEvent(event);
    }, files.map((file) => ({ name: basename(file), bytes: [...readFileSync(file)] })));
    await drop([join(samples, 'sample.d88')]);
    assert.equal(await waitForRun(page, 0), 'done');
    assert.equal(await page.text('#chosen-file'), 'File: sample.d88');
    assert.equal(await page.count('#downloads a[download]'), 4);
    await drop([join(testDisks, 'program.d88'), join(testDisks, 'campaign-only.d88')]);
    assert.equal(await waitForRun(page, 1), 'done');
    assert.equal(await page.text('#chosen-file'), 'Files program.d88, campaign-only.d88, ' +
      'joined into one in this order: program.d88+campaign-only.d88');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#downloads a[download]')]
      .map((a) => a.download)), ['DRIVER', 'MUS00', 'MUS01', 'MUS02', 'program.d88+campaign-only-quenrip.zip']);
  });

test('a file whose name begins with - is read as a file', { timeout: 60_000 }, async (t) => {
  const dir = scratch(t.after.bind(t));
  const disk = join(dir, '-sample.d88');
  copyFileSync(join(samples, 'sample.d88'), disk);
  const { page } = await freshPage(t);
  assert.equal(await runPage(page, disk), 'done');
  const shown = await pageResults(page);
  const native = nativeResults(disk, 'marlrip', t.after.bind(t));
  assert.deepEqual([...shown.files.keys()].sort(), ['DRIVER', 'MUS00', 'MUS01']);
  assert.ok(shown.diagnosis.startsWith('-sample.d88: what marlrip cuts from image 1\n'));
  assert.equal(shown.diagnosis, native.diagnosis);
  assert.equal(shown.listing, native.listing);
  assert.equal(await page.count('#image option'), 1);
});

test('a file name in Japanese, and a disk name in Shift-JIS', { timeout: 60_000 }, async (t) => {
  const dir = scratch(t.after.bind(t));
  const disk = join(dir, '\u30b2\u30fc\u30e0.d88');  // ゲーム.d88
  copyFileSync(join(testDisks, 'shift-jis-name.d88'), disk);
  const { page } = await freshPage(t);
  assert.equal(await runPage(page, disk), 'done');
  const shown = await pageResults(page);
  const native = nativeResults(disk, 'quenrip', t.after.bind(t));
  assert.equal(shown.zip.name, '\u30b2\u30fc\u30e0-quenrip.zip');
  for (const [name, bytes] of native.files) assert.ok(shown.files.get(name).equals(bytes), name);
  assert.ok(shown.diagnosis.startsWith('\u30b2\u30fc\u30e0.d88: what quenrip finds and cuts\n'));
  assert.equal(shown.diagnosis, native.diagnosis);
  assert.equal(shown.listing, native.listing);
  assert.ok(shown.listing.startsWith('\u30b2\u30fc\u30e0.d88: 1 image, '));
  assert.match(shown.listing, /\nimage 1: name "\u30b2\u30fc\u30e0", /);
  assert.match(await page.text('#image option'), /^1: \u30b2\u30fc\u30e0 \(2D/);
});

test('a file over 256 MiB is refused with a clear message, and the next is taken',
  { timeout: 60_000 }, async (t) => {
    const dir = scratch(t.after.bind(t));
    const large = join(dir, 'large.d88');
    writeFileSync(large, '');
    truncateSync(large, 256 * 1024 * 1024 + 1);  // sparse: nothing is written
    const { page } = await freshPage(t);
    assert.equal(await runPage(page, large), 'error');
    assert.equal(await page.text('#status-text'),
      'large.d88 is 268,435,457 bytes: the page takes files of up to 256 MiB. ' +
      'The console programs take any size.');
    assert.equal(await page.text('#chosen-file'), 'File: large.d88');
    assert.equal(await page.count('#downloads a'), 0);
    assert.equal(await runPage(page, join(samples, 'sample.d88')), 'done');
    assert.equal(await page.count('#downloads a[download]'), 4);
  });

test('a run that fails leaves the page working for the next file', { timeout: 60_000 },
  async (t) => {
    const { page } = await freshPage(t);
    // A module that can no longer start is what running out of memory leaves.
    await page.evaluate(() => {
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message, transfer) {
        if (message.type === 'code') message = { ...message, bytes: new Uint8Array(8) };
        Worker.prototype.postMessage = post;
        return post.call(this, message, transfer);
      };
      startWorker();
    });
    assert.equal(await runPage(page, join(samples, 'sample.d88')), 'error');
    assert.match(await page.text('#status-text'), /^sample\.d88: the run failed: /);
    assert.equal(await runPage(page, join(samples, 'sample.d88')), 'done');
    assert.equal(await page.count('#downloads a[download]'), 4);
  });

test('the 64 MiB worst case: progress is shown and the page stays responsive',
  { timeout: 180_000 }, async (t) => {
    const disk = join(testDisks, 'worst-64M.d88');
    const { page } = await freshPage(t);
    // Every step the status line shows, as the page writes it: a run can
    // pass a step quicker than a look from outside comes.
    await page.evaluate(() => {
      const status = document.getElementById('status-text');
      window.stepsShown = new Set();
      new MutationObserver(() => window.stepsShown.add(status.textContent))
        .observe(status, { childList: true, characterData: true, subtree: true });
    });
    const started = Date.now();
    await page.chooseFile(disk);
    await page.waitFor(() => document.body.dataset.run === '1');
    // While the worker runs, a timer on the page keeps firing.
    await page.evaluate(() => {
      window.ticks = 0;
      window.ticker = setInterval(() => {
        if (document.body.dataset.state === 'running') window.ticks += 1;
      }, 10);
    });
    assert.equal(await waitForRun(page, 0, 170_000), 'done');
    const elapsed = Date.now() - started;
    const seen = await page.evaluate(() => [...window.stepsShown]);
    assert.ok(seen.length >= 3, `the steps shown: ${seen}`);
    assert.ok(await page.evaluate(() => window.ticks) > 0);
    const shown = await pageResults(page);
    const native = nativeResults(disk, 'quenrip', t.after.bind(t));
    assert.deepEqual([...shown.files.keys()].sort(), [...native.files.keys()].sort());
    for (const [name, bytes] of native.files) assert.ok(shown.files.get(name).equals(bytes), name);
    assert.equal(shown.diagnosis, native.diagnosis);
    t.diagnostic(`from choosing the file to the downloads: ${elapsed} ms`);
  });
