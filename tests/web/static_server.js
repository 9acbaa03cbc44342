// Serves a folder of static files on 127.0.0.1, for make serve, the browser test and the figures,
// with the headers a static host would send: GET and HEAD of a file below the folder (the folder
// itself is index.html), 404 for anything else, 405 for other methods. A file's NAME.br or NAME.gz
// beside it is sent instead with its Content-Encoding when the request accepts that encoding.
// Names with a content hash (NAME.HEX8+.EXT) may be cached for a year, all others are revalidated
// by their ETag at every use.
//   node static_server.js FOLDER PORT      serves until Ctrl+C
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.json': 'application/json',
};
const encodings = [['br', '.br'], ['gzip', '.gz']];
const hashedName = /\.[0-9a-f]{8,}\.[a-z]+$/;

// The encodings the request accepts (those listed without q=0).
function accepted(header) {
  const names = new Set();
  for (const part of (header || '').split(',')) {
    const [name, ...parameters] = part.trim().split(';').map((word) => word.trim());
    const quality = parameters.find((p) => p.startsWith('q='));
    if (name && !(quality && Number(quality.slice(2)) === 0)) names.add(name.toLowerCase());
  }
  return names;
}

const isFile = (file) => { try { return fs.statSync(file).isFile(); } catch { return false; } };

// Resolves to the listening server; port 0 takes a free one (server.address().port).
function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const file = path.join(root, path.normalize(name.endsWith('/') ? name + 'index.html' : name));
    if (!file.startsWith(root + path.sep) || !isFile(file)) {
      response.writeHead(404).end();
      return;
    }
    const wanted = accepted(request.headers['accept-encoding']);
    const [encoding, ending] = encodings.find(([e, end]) => wanted.has(e) && isFile(file + end)) || [null, ''];
    const sent = file + ending;
    const status = fs.statSync(sent);
    const tag = '"' + crypto.createHash('sha1').update(`${sent}:${status.size}:${status.mtimeMs}`).digest('hex').slice(0, 16) + '"';
    const headers = {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': hashedName.test(path.basename(file)) ? 'public, max-age=31536000, immutable' : 'no-cache',
      'ETag': tag,
      'Vary': 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
    };
    if (encoding) headers['Content-Encoding'] = encoding;
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, headers).end();
      return;
    }
    headers['Content-Length'] = status.size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') response.end();
    else fs.createReadStream(sent).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const [folder, port] = process.argv.slice(2);
  serve(folder, Number(port)).then((server) => {
    console.log(`serving ${folder} on http://127.0.0.1:${server.address().port}/ (Ctrl+C ends)`);
  }, (error) => {
    console.error(`cannot serve on port ${port}: ${error.message}`);
    process.exitCode = 1;
  });
}
