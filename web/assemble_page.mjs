// Puts d88rip.html together: the page's template with its style and script,
// the worker's script (the zip library, emscripten's loader for the module and
// the worker's own code) and the module's WebAssembly as base64, all inline, so
// that the one file works from disk and from any host.
// Usage: node assemble_page.mjs --template T --dir D --module M.js --wasm M.wasm
//        --zip fflate.js --version V --out d88rip.html
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const name of ['template', 'dir', 'module', 'wasm', 'zip', 'version', 'out']) {
  if (!options[name]) throw new Error(`assemble_page: --${name} is missing`);
}

const text = (path) => readFileSync(path, 'utf8');
// Inline scripts end at the first "</script" whatever it stands in.
const script = (path) => {
  const source = text(path);
  if (/<\/script/i.test(source)) throw new Error(`assemble_page: ${path} holds "</script"`);
  return source;
};

const parts = {
  version: options.version,
  style: text(join(options.dir, 'page.css')),
  page: [script(join(options.dir, 'disk_map.js')), script(join(options.dir, 'page.js'))].join('\n'),
  worker: [script(options.zip), script(options.module), script(join(options.dir, 'worker.js'))].join(
    '\n'),
  wasm: readFileSync(options.wasm).toString('base64'),
};
const page = text(options.template).replace(/\{\{(\w+)\}\}/g, (whole, name) => {
  if (!(name in parts)) throw new Error(`assemble_page: the template names no part ${whole}`);
  return parts[name];
});
writeFileSync(options.out, page);
