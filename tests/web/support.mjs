// What the browser tests share: Debian's Chromium driven by Playwright, the
// page opened from disk, a run of it on a file, and the native programs of
// the same build run on the same file for comparison.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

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

export async function launch() {
  return chromium.launch({ executablePath: env('RIP_CHROMIUM'), args: ['--no-sandbox'] });
}

// A fresh page from disk, with every request it makes other than its own
// file, its worker and its downloads kept in `requests`.
export async function openPage(browser, url = pageUrl) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (r) => {
    if (r.url() !== url && !r.url().startsWith('blob:')) requests.push(r.url());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  return { page, context, requests, errors };
}

const runNumber = (page) => page.evaluate(() => Number(document.body.dataset.run || 0));

// Waits for the run after run number `after` to finish; returns its state.
export async function waitForRun(page, after = 0, timeout = 30_000) {
  await page.waitForFunction((n) => Number(document.body.dataset.run || 0) > n &&
    ['done', 'error'].includes(document.body.dataset.state), after, { timeout });
  return page.evaluate(() => document.body.dataset.state);
}

// Chooses the file (and the program, when given), then waits for the run.
export async function runPage(page, file, program) {
  let before = await runNumber(page);
  await page.getByLabel('D88 file').setInputFiles(file);
  let state = await waitForRun(page, before);
  if (program && state === 'done' && !(await page.getByLabel(program).isChecked())) {
    before = await runNumber(page);
    await page.getByLabel(program).check();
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
  for (const link of await page.locator('#downloads a[download]').all()) {
    const name = await link.getAttribute('download');
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const bytes = readFileSync(await download.path());
    await download.delete();
    if (name.endsWith('.zip')) zip = { name, bytes };
    else files.set(name, bytes);
  }
  const text = (selector) => page.locator(selector).allTextContents().then((t) => t.join(''));
  return {
    files, zip,
    out: await text('#messages .out'),
    err: await text('#messages .err'),
    diagnosis: await text('#diagnosis'),
    listing: await text('#listing'),
    status: await page.locator('#status-text').textContent(),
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
  const diagnosis = run('d88info', ['--cuts', program, name], dirname(file));
  const listing = run('d88info', [name], dirname(file));
  return {
    files,
    out: decode(cut.out),
    err: decode(cut.err),
    status: cut.status,
    diagnosis: decodeLines(diagnosis.out) + decodeLines(diagnosis.err),
    listing: decodeLines(listing.out) + decodeLines(listing.err),
    json: JSON.parse(run('d88info', ['--json', '--cuts', program, name], dirname(file)).out),
  };
}
