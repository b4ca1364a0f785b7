// What the browser tests share: the page opened from disk in Debian's
// Chromium (driven by Playwright) or Debian's Firefox ESR (driven by
// puppeteer-core over WebDriver BiDi), as RIP_BROWSER says; a run of it on a
// file; and the native programs of the same build run on the same file for
// comparison. The tests speak to either browser through TestPage.
import { spawnSync } from 'node:child_process';
import {
  copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests through CTest`);
  return value;
};

export const pagePath = env('RIP_WEB_PAGE');
export const pageUrl = pathToFileURL(pagePath).href;
export const programsDir = env('RIP_PROGRAMS_DIR');
export const samples = env('RIP_SAMPLES');
export const testDisks = env('RIP_TEST_DISKS');
export const version = env('RIP_VERSION');
export const browserName = env('RIP_BROWSER');

const shiftJis = new TextDecoder('shift_jis');
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });
// The programs' messages are Shift-JIS.
export const decode = (bytes) => shiftJis.decode(bytes);
// d88info's lines hold a path in UTF-8 or a disk's name in Shift-JIS.
export function decodeLines(bytes) {
  return bytes.toString('latin1').split(/(?<=\n)/).map((line) => {
    const raw = Buffer.from(line, 'latin1');
    try {
      return strictUtf8.decode(raw);
    } catch {
      return shiftJis.decode(raw);
    }
  }).join('');
}

// A temporary folder, removed when `after` runs.
export function scratch(after) {
  const dir = mkdtempSync(join(tmpdir(), 'rip-web-'));
  after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// One page in a context of its own. What the two drivers share (evaluate,
// click, focus, keyboard, mouse) is used as it is; the rest is read from the
// page itself, so that both browsers are asked the same.
class TestPage {
  constructor(page, context) {
    this.page = page;
    this.context = context;
  }

  url() { return this.page.url(); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  text(selector) {
    return this.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
  }
  texts(selector) {
    return this.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent),
      selector);
  }
  count(selector) {
    return this.evaluate((s) => document.querySelectorAll(s).length, selector);
  }
  attribute(selector, name) {
    return this.evaluate(([s, n]) => document.querySelector(s)?.getAttribute(n) ?? null,
      [selector, name]);
  }
  checkedProgram() {
    return this.evaluate(() => document.querySelector('input[name="program"]:checked').value);
  }
  async press(selector, keys) {
    await this.page.focus(selector);
    for (const key of keys) await this.page.keyboard.press(key);
  }
  // Points the mouse at (x, y) inside the element, with the window scrolled
  // to the point as a user would; a scrolled box inside keeps its place.
  async hover(selector, x, y) {
    const at = await this.evaluate(([s, px, py]) => {
      const element = document.querySelector(s);
      const point = () => {
        const box = element.getBoundingClientRect();
        return { x: box.left + px, y: box.top + py };
      };
      const outside = (v, size) => (v < 0 || v >= size ? v - size / 2 : 0);
      const before = point();
      window.scrollBy(outside(before.x, innerWidth), outside(before.y, innerHeight));
      return point();
    }, [selector, x, y]);
    await this.page.mouse.move(at.x, at.y);
  }
  // A button by its accessible name, as a keyboard or a screen reader finds
  // it. (Firefox gives keys to the page again only once it is clicked after
  // a download.)
  async pressButton(name) {
    await this.focusButton(name);
    await this.page.keyboard.press('Enter');
  }
  async select(selector, value) {
    await this.evaluate(([s, v]) => {
      const select = document.querySelector(s);
      select.value = v;
      select.dispatchEvent(new Event('change'));
    }, [selector, value]);
  }
  close() { return this.context.close(); }
}

class ChromiumPage extends TestPage {
  waitFor(fn, arg, timeout = 30_000) { return this.page.waitForFunction(fn, arg, { timeout }); }
  // By the accessible names that scripts may rely on.
  // One file, or several at once.
  chooseFile(file) { return this.page.getByLabel('D88 file').setInputFiles(file); }
  chooseCompareFile(file) {
    return this.page.getByLabel('Compare with another dump').setInputFiles(file);
  }
  chooseProgram(program) { return this.page.getByLabel(program, { exact: true }).check(); }
  focusButton(name) { return this.page.getByRole('button', { name, exact: true }).focus(); }
  clickButton(name) { return this.page.getByRole('button', { name, exact: true }).click(); }
  async download(selector) {
    const [download] = await Promise.all([this.page.waitForEvent('download'),
      this.page.click(selector)]);
    const bytes = readFileSync(await download.path());
    await download.delete();
    return bytes;
  }
}

// Puppeteer's selector of a button by its accessible name.
const buttonNamed = (name) => `::-p-aria([name="${name}"][role="button"])`;

class FirefoxPage extends TestPage {
  constructor(page, context, downloads) {
    super(page, context);
    this.downloads = downloads;
  }

  waitFor(fn, arg, timeout = 30_000) {
    return this.page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  }
  async chooseFile(file) {
    const input = await this.page.$('#file');
    await input.uploadFile(...[file].flat());
  }
  async chooseCompareFile(file) {
    const input = await this.page.$('#compare-file');
    await input.uploadFile(file);
  }
  chooseProgram(program) { return this.page.click(`input[name="program"][value="${program}"]`); }
  focusButton(name) { return this.page.focus(buttonNamed(name)); }
  clickButton(name) { return this.page.click(buttonNamed(name)); }
  // Firefox saves into the folder its preferences name, under the link's
  // name, writing NAME.part until the file is whole.
  async download(selector) {
    const name = await this.attribute(selector, 'download');
    const file = join(this.downloads, name);
    await this.page.click(selector);
    for (let waited = 0; !existsSync(file) || existsSync(`${file}.part`); waited += 20) {
      if (waited > 30_000) throw new Error(`${name} was not downloaded`);
      await sleep(20);
    }
    const bytes = readFileSync(file);
    rmSync(file);
    return bytes;
  }
}

const kBrowsers = {
  chromium: {
    async launch() {
      const browser = await chromium.launch({
        executablePath: env('RIP_CHROMIUM'), args: ['--no-sandbox'],
      });
      return {
        async newPage() {
          const context = await browser.newContext({ acceptDownloads: true });
          return new ChromiumPage(await context.newPage(), context);
        },
        close: () => browser.close(),
      };
    },
  },
  firefox: {
    async launch() {
      // Downloads go to a folder of the run's, without asking.
      const downloads = mkdtempSync(join(tmpdir(), 'rip-web-downloads-'));
      const browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: env('RIP_FIREFOX'),
        headless: true,
        extraPrefsFirefox: {
          'browser.download.dir': downloads,
          'browser.download.folderList': 2,
          'browser.download.useDownloadDir': true,
          'browser.download.always_ask_before_handling_new_types': false,
        },
      });
      return {
        async newPage() {
          const context = await browser.createBrowserContext();
          return new FirefoxPage(await context.newPage(), context, downloads);
        },
        async close() {
          await browser.close();
          rmSync(downloads, { recursive: true, force: true });
        },
      };
    },
  },
};

export function launch() {
  return kBrowsers[browserName].launch();
}

// axe-core's accessibility audit of the page as it stands: the rules it
// breaks, each with the elements that break it.
const axeSource = readFileSync(new URL('../../node_modules/axe-core/axe.min.js', import.meta.url),
  'utf8');
export async function accessibilityViolations(page) {
  // Run by the driver as a script of its own, beyond the page's policy.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { resultTypes: ['violations'] });
    return violations.map((v) => ({ rule: v.id, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  });
}

// A fresh page from disk, with every request it makes other than its own
// file, its worker and its downloads kept in `requests`.
export async function openPage(browser, url = pageUrl) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  page.page.on('request', (r) => {
    // Neither a blob nor a data: URL leaves the browser.
    if (r.url() !== url && !/^(blob|data):/.test(r.url())) requests.push(r.url());
  });
  page.page.on('pageerror', (e) => errors.push(e.message));
  await page.page.goto(url);
  return { page, requests, errors };
}

const runNumber = (page) => page.evaluate(() => Number(document.body.dataset.run || 0));

// Waits for the run after run number `after` to finish; returns its state.
export async function waitForRun(page, after = 0, timeout = 30_000) {
  await page.waitFor((n) => Number(document.body.dataset.run || 0) > n &&
    ['done', 'error'].includes(document.body.dataset.state), after, timeout);
  return page.evaluate(() => document.body.dataset.state);
}

// Whether the map's scrolled box shows a track's row whole and near its top:
// no more than one row down, unless the box is scrolled to its end.
export const kNearTop = { whole: true, nearTop: true };
export function rowInView(page, track) {
  return page.evaluate((index) => {
    const box = document.getElementById('map-scroll');
    const height = page.map.geometry.row;
    const top = page.map.rows.findIndex((r) => r.track.index === index) * height - box.scrollTop;
    const atEnd = box.scrollTop >= box.scrollHeight - box.clientHeight - 1;
    return { whole: top >= 0 && top + height <= box.clientHeight, nearTop: top <= height || atEnd };
  }, track);
}

// Chooses another dump to compare with the run's file; waits for the
// comparison it starts, not for one done before it, and returns its state.
export async function compareWith(page, file) {
  const before = await page.evaluate(() => page.compareRun);
  await page.chooseCompareFile(file);
  await page.waitFor((n) => page.compareRun > n &&
    ['done', 'error'].includes(document.body.dataset.compare), before);
  return page.evaluate(() => document.body.dataset.compare);
}

// Chooses the file (and the program, when given), then waits for the run.
export async function runPage(page, file, program) {
  let before = await runNumber(page);
  await page.chooseFile(file);
  let state = await waitForRun(page, before);
  if (program && state === 'done' && (await page.checkedProgram()) !== program) {
    before = await runNumber(page);
    await page.chooseProgram(program);
    state = await waitForRun(page, before);
  }
  return state;
}

// What the page shows after a run: the files behind its download links (by
// clicking them, as a user would), the messages by stream, the diagnosis and
// the listing as text.
export async function pageResults(page) {
  const files = new Map();
  let zip = null;
  const names = await page.evaluate(() =>
    [...document.querySelectorAll('#downloads a[download]')].map((a) => a.download));
  for (const [k, name] of names.entries()) {
    const bytes = await page.download(`#downloads li:nth-child(${k + 1}) a[download]`);
    if (name.endsWith('.zip')) zip = { name, bytes };
    else files.set(name, bytes);
  }
  const text = (selector) => page.texts(selector).then((t) => t.join(''));
  return {
    files, zip,
    out: await text('#messages .out'),
    err: await text('#messages .err'),
    diagnosis: await text('#diagnosis'),
    listing: await text('#listing'),
    status: await page.text('#status-text'),
  };
}

function run(program, args, cwd) {
  const result = spawnSync(join(programsDir, program), args, { cwd, timeout: 60_000 });
  if (result.error) throw result.error;
  return { out: result.stdout, err: result.stderr, status: result.status };
}

// What the native programs give on the file: the cutter run in an empty
// folder, d88info beside the file.
export function nativeResults(file, program, after) {
  const dir = scratch(after);
  const cut = run(program, [file], dir);
  const files = new Map(readdirSync(dir).map((name) => [name, readFileSync(join(dir, name))]));
  const name = basename(file);
  const diagnosis = run('d88info', ['--cuts', program, '--', name], dirname(file));
  const listing = run('d88info', ['--', name], dirname(file));
  return {
    files,
    out: decode(cut.out),
    err: decode(cut.err),
    status: cut.status,
    diagnosis: decodeLines(diagnosis.out) + decodeLines(diagnosis.err),
    listing: decodeLines(listing.out) + decodeLines(listing.err),
    json: JSON.parse(run('d88info', ['--json', '--cuts', program, '--', name], dirname(file)).out),
  };
}

// What the native d88info says comparing two files in one folder, by name:
// its text and its JSON document.
export function nativeComparison(folder, first, second, program) {
  const args = ['--compare', '--cuts', program, '--', first, second];
  const text = run('d88info', args, folder);
  return {
    text: decodeLines(text.out) + decodeLines(text.err),
    status: text.status,
    json: JSON.parse(run('d88info', ['--json', ...args], folder).out),
  };
}

// What the native d88merge gives on two files of a folder, each copied by its
// name into a scratch folder: its text, its JSON document, the merged image it
// writes beside the first, and the files the program cuts from that image;
// nulls for those it didn't write.
export function nativeMerge(folder, first, second, program, after) {
  const dir = scratch(after);
  for (const name of [first, second]) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    copyFileSync(join(folder, name), join(dir, name));
  }
  const args = ['--cuts', program, '--', first, second];
  const json = run('d88merge', ['--json', ...args], dir);
  // None where d88merge refuses before it merges.
  const document = json.out.length > 0 ? JSON.parse(json.out) : null;
  const output = document ? document.merge.output : null;
  const merged = output === null ? null : readFileSync(join(dir, output));
  if (output !== null) rmSync(join(dir, output));
  const text = run('d88merge', args, dir);
  return {
    text: decodeLines(text.out) + decodeLines(text.err),
    status: text.status,
    json: document,
    merged,
    files: output === null ? null : nativeResults(join(dir, output), program, after).files,
  };
}
