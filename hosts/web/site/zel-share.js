//# allFunctionsCalledOnLoad
// Showing and sharing in the page: the session recorded as the window's --record records it
// (kept beside the kept picture, so that it outlives a reload or a crash), "Download recording"
// and "Download timelapse" (made in a worker by the program's own timelapse), pictures in links
// (#pic=DATA: base64url without padding of the raw-deflate compressed picture file) and
// "Copy link". A link that cannot be read gets one line in the strip and the blank screen, and
// stores nothing; inflating stops after a picture file's 16,391 bytes.
'use strict';

const sessionFile = keptFolder + '/session.txt';
const lastSessionFile = keptFolder + '/last-session.txt';
const sharedName = 'shared.pic';
const sharedPath = folder + '/' + sharedName;
const storeEveryMs = 5000;
const pictureBytes = 16391;  // a picture file: its 7-byte header and the 16,384 bytes of the screen

const share = {
  // For the browser test: the last link made, the last timelapse's bytes, why the last failed.
  lastLink: null,
  lastTimelapse: null,
  timelapseProblem: null,
  sharedOpened: false,
  recordingSize: 0,
};

const shareMessage = document.getElementById('share-message');
const hasPictureWord = () => Module.arguments.includes('--');
const pictureWords = () => (hasPictureWord() ? Module.arguments.slice(Module.arguments.indexOf('--') + 1) : []);

// --- the recording, written by the program; stored with the folder now and then ---
Module.arguments.unshift('--record', sessionFile);

share.folderReady = function () {
  if (FS.analyzePath(sessionFile).exists) FS.rename(sessionFile, lastSessionFile);
  if (location.hash.startsWith('#pic=')) openSharedPicture(location.hash.slice(5));
};

setInterval(() => {
  const found = FS.analyzePath(sessionFile);
  if (!found.exists || found.object.usedBytes === share.recordingSize) return;
  share.recordingSize = found.object.usedBytes;
  zelStore.storeFile(FS, sessionFile, () => {});
}, storeEveryMs);

// The script of a run, with the command line it needs when the run started on a picture.
share.recordingText = function (path = sessionFile) {
  const script = FS.readFile(path, { encoding: 'utf8' });
  const words = path === sessionFile ? pictureWords() : [];
  return (words.length ? '# replay with: zel --headless --script FILE -- ' + words.join(' ') + '\n' : '') + script;
};

function downloadRecording(path, name) {
  if (!FS.analyzePath(path).exists) {
    shareMessage.textContent = 'Nothing is recorded yet.';
    return;
  }
  save(name, new Blob([share.recordingText(path)], { type: 'text/plain' }));
}

// --- the timelapse, made in a worker on a copy of the folder ---
// What a timelapse says when its program is not there: the page's cache takes it in only when a
// timelapse is first made, online.
const unloaded = 'its program could not be loaded (offline, only after a first timelapse made online)';
share.makeTimelapse = function () {
  share.lastTimelapse = null;
  share.timelapseProblem = null;
  const files = fileNames().map((name) => [folder + '/' + name, FS.readFile(folder + '/' + name)]);
  for (const word of pictureWords()) {
    if (word.startsWith('/') && FS.analyzePath(word).exists) files.push([word, FS.readFile(word)]);
  }
  const worker = new Worker('zel-timelapse-worker.js');
  shareMessage.textContent = 'Making the timelapse…';
  return new Promise((resolve) => {
    const failed = (problem) => {
      share.timelapseProblem = problem;
      shareMessage.textContent = 'No timelapse: ' + problem;
    };
    worker.onmessage = (event) => {
      worker.terminate();
      if (event.data.gif) {
        share.lastTimelapse = event.data.gif;
        shareMessage.textContent = '';
        save('zel-timelapse.gif', new Blob([event.data.gif], { type: 'image/gif' }));
      } else {
        failed(event.data.unloaded ? unloaded : event.data.error);
      }
      resolve();
    };
    // The worker's own script could not be fetched or run (offline before the first timelapse).
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      failed(unloaded);
      resolve();
    };
    worker.postMessage({ script: FS.readFile(sessionFile, { encoding: 'utf8' }), files, folder,
      pictureWords: pictureWords(), options: [] });
  });
};

// --- links ---
function base64urlOf(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function bytesOfBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error("its data is not base64url");
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function deflated(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// At most `limit` bytes come out: reading stops at the first piece beyond them.
async function inflatedAtMost(bytes, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const out = new Uint8Array(limit);
  let got = 0;
  for (;;) {
    let piece;
    try {
      piece = await reader.read();
    } catch {
      throw new Error('its data does not inflate');
    }
    if (piece.done) return out.subarray(0, got);
    if (got + piece.value.length > limit) {
      reader.cancel().catch(() => {});
      throw new Error('its data inflates to more than a picture file');
    }
    out.set(piece.value, got);
    got += piece.value.length;
  }
}

share.copyLink = async function () {
  const picture = new Uint8Array(pictureBytes);
  picture.set(pictureHeader);
  const memory = Module._zelPictureNow();
  picture.set(HEAPU8.subarray(memory, memory + 16384), pictureHeader.length);
  const link = location.origin + location.pathname + '#pic=' + base64urlOf(await deflated(picture));
  share.lastLink = link;
  try {
    await navigator.clipboard.writeText(link);
    shareMessage.textContent = 'The link is copied (' + link.length + ' characters).';
  } catch {
    shareMessage.textContent = 'Copy this link: ' + link;
  }
};

// Opens the picture a link carries as shared.pic, kept in memory only until it is saved.
function openSharedPicture(data) {
  addRunDependency('zel-shared');
  (async () => {
    const bytes = await inflatedAtMost(bytesOfBase64url(data), pictureBytes);
    if (!isPicture(bytes)) throw new Error('it does not carry a picture file');
    return bytes;
  })().then((bytes) => {
    // Written in memory only: the store takes a file's record when the program flushes it, so
    // nothing of it is stored (and a stored shared.pic stays as it is) until a Save.
    FS.writeFile(sharedPath, bytes);
    share.sharedOpened = true;
    if (!hasPictureWord() && !Module.arguments.includes('--recover')) Module.arguments.push('--', sharedName);
  }, (error) => {
    stripMessage.textContent = 'The link\'s picture cannot be opened: ' + error.message + '.';
  }).finally(() => removeRunDependency('zel-shared'));
}

// --- the strip ---
function shareAction(id, action) {
  document.getElementById(id).addEventListener('click', (event) => {
    event.preventDefault();
    action();
  });
}
shareAction('download-recording', () => downloadRecording(sessionFile, 'zel-session.txt'));
shareAction('download-last-recording', () => downloadRecording(lastSessionFile, 'zel-last-session.txt'));
shareAction('download-timelapse', () => share.makeTimelapse());
shareAction('copy-link', () => share.copyLink());
window.zelShare = share;
