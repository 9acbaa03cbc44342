// Build step of the site: writes the service worker (TEMPLATE with the list of the site's files
// and their SHA-256) into SITE_DIR, then NAME.gz (gzip -9) and NAME.br (brotli, quality 11)
// beside each file a server would send compressed. Exits with status 1 and one line on failure.
//   node pack_site.js SITE_DIR TEMPLATE
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [siteDir, template] = process.argv.slice(2);
const worker = 'zel-offline.js';
const compressed = /\.(html|js|css|wasm|webmanifest)$/;
const listLine = /^const siteFiles = \{\};.*$/m;

try {
  const names = fs.readdirSync(siteDir).filter((name) => !/\.(gz|br)$/.test(name) && name !== worker &&
    fs.statSync(path.join(siteDir, name)).isFile()).sort();
  const hashes = Object.fromEntries(names.map((name) =>
    [name, crypto.createHash('sha256').update(fs.readFileSync(path.join(siteDir, name))).digest('hex')]));
  const source = fs.readFileSync(template, 'utf8');
  if (!listLine.test(source)) throw new Error(`${template} has no line "const siteFiles = {};"`);
  fs.writeFileSync(path.join(siteDir, worker), source.replace(listLine, `const siteFiles = ${JSON.stringify(hashes)};`));
  for (const name of [...names, worker].filter((n) => compressed.test(n))) {
    const bytes = fs.readFileSync(path.join(siteDir, name));
    fs.writeFileSync(path.join(siteDir, name + '.gz'), zlib.gzipSync(bytes, { level: 9 }));
    fs.writeFileSync(path.join(siteDir, name + '.br'), zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }));
  }
} catch (error) {
  console.error(`pack_site: ${error.message}`);
  process.exitCode = 1;
}
