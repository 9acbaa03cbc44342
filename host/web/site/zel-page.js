// The page around the program: the canvas at the screen's device pixels, the mouse and keys as
// events the browser host takes, waits that end at the next event, the speaker on an
// AudioWorklet started by the first click or key, and the program's folder kept in IndexedDB
// with a strip of its files. The wasm side is host/web/web_host.cpp.
'use strict';

const folder = '/zel';
const eventKinds = { move: 1, down: 2, up: 3, key: 4, resize: 5, focusLost: 6, dropped: 7 };
// Dropped files that are not pictures wait here, outside the stored folder, for Load's error.
const droppedFolder = '/dropped';
// The picture being drawn is kept here against a crash; what a run left is offered in the strip.
const keptFolder = folder + '/.kept';
const namedKeys = {
  Escape: 'Esc', Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab', ArrowUp: 'Up', ArrowDown: 'Down',
  ArrowLeft: 'Left', ArrowRight: 'Right', Home: 'Home', End: 'End', Insert: 'Ins', Delete: 'Del',
  F1: 'F1', F2: 'F2', F3: 'F3', F4: 'F4', F5: 'F5', F6: 'F6', F7: 'F7', F8: 'F8', F9: 'F9', F10: 'F10',
};
const namedWithCtrl = { ArrowLeft: 'CtrlLeft', ArrowRight: 'CtrlRight', Home: 'CtrlHome', End: 'CtrlEnd' };
// A picture file: the memory-image header Save writes, then the 16,384 bytes of display memory.
const pictureHeader = [0xfd, 0x00, 0xb8, 0x00, 0x00, 0x00, 0x40];
const pictureBytes = pictureHeader.length + 16384;
const reductions = { threshold: 0, ordered: 1, diffusion: 2 };

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const statusLine = document.getElementById('status');
const fileList = document.getElementById('files');
const stripMessage = document.getElementById('strip-message');

const page = {
  events: [],
  wake: null,
  storageRefused: false,
  // For the browser test: how often the program has waited for input, and whether it does now.
  idleWaits: 0,
  idle: false,
  ended: null,
  // For the figures: when the program first waited for input (the title is on screen), and for
  // the last 1,000 pointer moves the time from the event's handler to the canvas showing it and
  // the browser's own delay from the input to the handler.
  titleShownMs: null,
  moveLatenciesMs: [],
  moveDeliveryMs: [],
  unshownMoveMs: null,

  canvasWidth() { return canvas.width; },
  canvasHeight() { return canvas.height; },
  show(image, x, y, w, h) {
    context.putImageData(image, 0, 0, x, y, w, h);
    if (this.unshownMoveMs === null) return;
    this.moveLatenciesMs.push(performance.now() - this.unshownMoveMs);
    if (this.moveLatenciesMs.length > 1000) this.moveLatenciesMs.shift();
    this.unshownMoveMs = null;
  },
  takeEvent() { return this.events.shift(); },
  // Ends at the next event or after `milliseconds`; a wait under a timer's granularity only
  // yields to the browser once.
  wait(milliseconds, idle) {
    if (idle) ++this.idleWaits;
    if (idle && this.titleShownMs === null) this.titleShownMs = performance.now();
    this.idle = !!idle;
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        if (timer !== null) clearTimeout(timer);
        this.wake = null;
        this.idle = false;
        resolve();
      };
      this.wake = done;
      if (this.events.length) done();
      else if (milliseconds < 4) yieldChannel.post(done);
      else timer = setTimeout(done, milliseconds);
    });
  },
  push(event) {
    this.events.push(event);
    if (this.wake) this.wake();
  },

  // Every entry taken from the tone queue, written as the tone log writes it.
  tonesTaken: [],
  sound(frequencyHz, durationTicks) {
    this.tonesTaken.push(frequencyHz ? `tone ${frequencyHz} ${durationTicks}\n` : `rest ${durationTicks}\n`);
    speaker.post([frequencyHz, durationTicks]);
  },
  beep() { speaker.post('beep'); },
  // The status line shows what a window's title bar shows; the console's lines go to the strip.
  showStatus(text) { statusLine.textContent = text; },
  lastConsoleLine: '',
  consoleLine(text) {
    this.lastConsoleLine = text;
    stripMessage.textContent = text;
  },
  // What the program said last stays, as a console keeps it.
  programEnded() {
    this.ended = true;
    stripMessage.textContent = (this.lastConsoleLine ? this.lastConsoleLine + ' — ' : '') +
      'ZEL has ended. Reload the page to start again.';
  },
  // Paths of dropped files the program has not taken yet, and how many drops the page has handled.
  droppedFiles: [],
  dropsHandled: 0,
  readDisplayMemory: null,
};

// A zero-delay yield that browsers do not slow down as they do nested timers.
const yieldChannel = (() => {
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  return { post(callback) { waiting.push(callback); channel.port2.postMessage(0); } };
})();

// --- the canvas: as many pixels as the device shows in its box ---
function fitCanvas(width, height) {
  if (width <= 0 || height <= 0 || (canvas.width === width && canvas.height === height)) return;
  canvas.width = width;
  canvas.height = height;
  page.push({ kind: eventKinds.resize });
}

// The device pixel box where the browser reports it and it agrees with the CSS box times the
// device pixel ratio (an emulated ratio leaves it at the CSS size), else that product.
function fitToBox(entry) {
  const css = entry ? entry.contentBoxSize[0] : null;
  const box = canvas.getBoundingClientRect();
  const width = Math.round((css ? css.inlineSize : box.width) * devicePixelRatio);
  const height = Math.round((css ? css.blockSize : box.height) * devicePixelRatio);
  const device = entry && entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
  if (device && Math.abs(device.inlineSize - width) <= 1 && Math.abs(device.blockSize - height) <= 1)
    fitCanvas(device.inlineSize, device.blockSize);
  else
    fitCanvas(width, height);
}

const observer = new ResizeObserver((entries) => fitToBox(entries[entries.length - 1]));
try {
  observer.observe(canvas, { box: 'device-pixel-content-box' });
} catch {
  observer.observe(canvas);
}
// A change of ratio alone (another screen, zoom) may leave the CSS box as it was.
(function watchRatio() {
  matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
    fitToBox(null);
    watchRatio();
  }, { once: true });
})();

// --- the mouse, in canvas pixels ---
function pointerEvent(kind, event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * canvas.width / Math.max(1, box.width));
  const y = Math.floor((event.clientY - box.top) * canvas.height / Math.max(1, box.height));
  if (kind === eventKinds.move && page.unshownMoveMs === null) {
    page.unshownMoveMs = performance.now();
    page.moveDeliveryMs.push(page.unshownMoveMs - event.timeStamp);
    if (page.moveDeliveryMs.length > 1000) page.moveDeliveryMs.shift();
  }
  page.push({ kind, x, y, button: event.button });
}

canvas.addEventListener('pointermove', (event) => pointerEvent(eventKinds.move, event));
canvas.addEventListener('pointerdown', (event) => {
  speaker.start();
  canvas.focus();
  canvas.setPointerCapture(event.pointerId);
  pointerEvent(eventKinds.down, event);
  event.preventDefault();
});
canvas.addEventListener('pointerup', (event) => pointerEvent(eventKinds.up, event));
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
window.addEventListener('blur', () => page.push({ kind: eventKinds.focusLost }));

// --- the keys, named as the script names them; printable ASCII as itself ---
function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

window.addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLInputElement) return;
  speaker.start();
  if (event.key === 'F11' || (event.altKey && event.key === 'Enter')) {
    if (!event.repeat) toggleFullScreen();
    event.preventDefault();
    return;
  }
  let text = null;
  if (event.ctrlKey && (event.key === 'c' || event.key === 'C')) text = 'CtrlC';
  else if (event.ctrlKey && namedWithCtrl[event.key]) text = namedWithCtrl[event.key];
  else if (namedKeys[event.key]) text = namedKeys[event.key];
  else if (event.key.length === 1 && event.key >= ' ' && event.key <= '~' && !event.ctrlKey && !event.metaKey && !event.altKey)
    text = event.key;
  if (text === null) return;
  page.push({ kind: eventKinds.key, text });
  event.preventDefault();
});

// --- the speaker: silent until the first click or key, as browsers require ---
const speaker = {
  context: null,
  node: null,
  restTimer: null,
  start() {
    if (this.context || !window.AudioContext || !window.AudioWorkletNode) return;
    this.context = new AudioContext();
    this.context.audioWorklet.addModule('zel-audio.js').then(() => {
      this.node = new AudioWorkletNode(this.context, 'zel-speaker');
      this.node.connect(this.context.destination);
      this.rest();
    }).catch(() => { statusLine.textContent = 'This browser gives ZEL no sound.'; });
  },
  // Tones before the speaker runs are taken at their time without sound.
  post(message) {
    if (!this.node) return;
    if (this.context.state === 'suspended') this.context.resume();
    this.node.port.postMessage(message);
    this.rest();
  },
  // After a while without tones the audio device sleeps.
  rest() {
    clearTimeout(this.restTimer);
    this.restTimer = setTimeout(() => this.context.suspend(), 3000);
  },
};

// Leaving the page loses a picture not saved, as closing the window would: the browser asks.
window.addEventListener('beforeunload', (event) => {
  if (page.ended !== null) return;
  event.preventDefault();
  event.returnValue = '';
});

// --- the program's folder in IndexedDB, and the strip of its files ---
function fileNames() {
  return FS.readdir(folder).filter((name) => name !== '.' && name !== '..' && !name.startsWith('.zel-save-') &&
                                              FS.isFile(FS.stat(folder + '/' + name).mode)).sort();
}

function showFiles() {
  showKept();
  fileList.textContent = '';
  for (const name of fileNames()) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.textContent = name;
    link.href = '#';
    link.title = 'Download ' + name;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      download(name);
    });
    const parts = [link];
    if (isPicture(FS.readFile(folder + '/' + name))) {
      const png = document.createElement('a');
      png.textContent = 'PNG';
      png.href = '#';
      png.title = 'Download ' + name + ' as a 640 × 480 PNG';
      png.addEventListener('click', async (event) => {
        event.preventDefault();
        save(pngName(name), await page.pngOf(name));
      });
      parts.push(png);
    }
    const remove = document.createElement('button');
    remove.textContent = '✕';
    remove.title = 'Delete ' + name;
    remove.addEventListener('click', () => {
      if (!confirm('Delete ' + name + ' from this browser?')) return;
      FS.unlink(folder + '/' + name);
      persist('Deleted ' + name + '.');
    });
    item.append(...parts, remove);
    fileList.append(item);
  }
}

function download(name) {
  save(name, new Blob([FS.readFile(folder + '/' + name)], { type: 'application/octet-stream' }));
}

function save(name, blob) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function persist(message) {
  FS.syncfs(false, (error) => {
    stripMessage.textContent = error ? 'The browser refused to store the change.' : message;
  });
}

// --- PNG: the browser's own encoder and decoders; the reduction is the program's ---
function isPicture(bytes) {
  return bytes.length === pictureBytes && pictureHeader.every((byte, i) => bytes[i] === byte);
}

const pngName = (name) => name.replace(/\.[^.]*$/, '') + '.png';
const pictureName = (name) => name.replace(/\.[^.]*$/, '') + '.pic';

// The 640 x 480 square-pixel view of a stored picture: view row r shows screen row
// floor((2r + 1) * 5 / 24), as `zel convert --view` writes it.
page.pngOf = function (name) {
  const memory = FS.readFile(folder + '/' + name).subarray(pictureHeader.length);
  const view = document.createElement('canvas');
  view.width = 640;
  view.height = 480;
  const viewContext = view.getContext('2d');
  const image = viewContext.createImageData(640, 480);
  for (let r = 0; r < 480; ++r) {
    const row = Math.floor((2 * r + 1) * 5 / 24);
    const bytes = (row & 1) * 8192 + (row >> 1) * 80;
    for (let x = 0; x < 640; ++x) {
      const level = (memory[bytes + (x >> 3)] >> (7 - (x & 7))) & 1 ? 255 : 0;
      const at = 4 * (r * 640 + x);
      image.data[at] = image.data[at + 1] = image.data[at + 2] = level;
      image.data[at + 3] = 255;
    }
  }
  viewContext.putImageData(image, 0, 0);
  return new Promise((resolve) => view.toBlob(resolve, 'image/png'));
};

// The shape of a PNG's pixels from its pHYs chunk (height over width), which decoders ignore.
function pixelAspectOf(bytes) {
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = data.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (type === 'pHYs' && length >= 9) {
      const x = data.getUint32(at + 8), y = data.getUint32(at + 12);
      return x > 0 && y > 0 ? x / y : 1;
    }
    if (type === 'IDAT') break;
    at += 12 + length;
  }
  return 1;
}

// An image file becomes a picture file of the same name with .pic; the pixels the browser decoded
// (stored values, no colour management) go through the program's reduction.
page.pictureOf = async function (bytes, reduction) {
  const bitmap = await createImageBitmap(new Blob([bytes]), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const isPng = bytes[0] === 0x89 && bytes[1] === 0x50;
  const pixels = Module._malloc(rgba.length);
  try {
    HEAPU8.set(rgba, pixels);
    const memory = Module._zelReduceImage(pixels, bitmap.width, bitmap.height, isPng ? pixelAspectOf(bytes) : 1, reductions[reduction]);
    const picture = new Uint8Array(pictureBytes);
    picture.set(pictureHeader);
    picture.set(HEAPU8.subarray(memory, memory + 16384), pictureHeader.length);
    return picture;
  } finally {
    Module._free(pixels);
  }
};

async function takeFiles(files) {
  let taken = 0;
  const failed = [];
  for (const file of files) {
    if (file.name.includes('/') || file.name === '.' || file.name === '..') continue;
    let name = file.name, bytes = new Uint8Array(await file.arrayBuffer());
    if (file.type.startsWith('image/')) {
      try {
        bytes = await page.pictureOf(bytes, document.getElementById('reduction').value);
        name = pictureName(name);
      } catch {
        failed.push(file.name + ': the browser cannot decode this image');
        continue;
      }
    }
    const path = folder + '/' + name;
    if (FS.analyzePath(path).exists && !confirm(name + ' is already here. Replace it?')) continue;
    FS.writeFile(path, bytes);
    ++taken;
  }
  if (failed.length) stripMessage.textContent = failed.join(' · ');
  const added = taken === 1 ? 'Added 1 file; Load takes it by name.' : 'Added ' + taken + ' files; Load takes them by name.';
  if (taken) persist(failed.length ? failed.join(' · ') : added);
}

document.getElementById('picker').addEventListener('change', (event) => {
  takeFiles(event.target.files);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (page.ended === null) loadDropped(event.dataTransfer.files);
  else takeFiles(event.dataTransfer.files);
});

// A file dropped on the page is loaded by the program as Load loads it. A picture is stored in
// the folder under its name (so Save writes it back there), an image the browser decodes as the
// picture of the default reduction; anything else is handed over unstored, for Load's error
// screen. An image the browser cannot decode gets one line in the strip.
async function loadDropped(files) {
  for (const file of files) {
    if (file.name.includes('/') || file.name === '.' || file.name === '..') continue;
    let name = file.name, bytes = new Uint8Array(await file.arrayBuffer());
    if (file.type.startsWith('image/')) {
      try {
        bytes = await page.pictureOf(bytes, 'threshold');
        name = pictureName(name);
      } catch {
        stripMessage.textContent = file.name + ': the browser cannot decode this image';
        ++page.dropsHandled;
        continue;
      }
    }
    let path = droppedFolder + '/' + name;
    const stored = folder + '/' + name;
    if (isPicture(bytes) && (!FS.analyzePath(stored).exists || confirm(name + ' is already here. Replace it?'))) {
      FS.writeFile(stored, bytes);
      persist('Loaded ' + name + '.');
      path = name;
    } else {
      if (!FS.analyzePath(droppedFolder).exists) FS.mkdir(droppedFolder);
      FS.writeFile(path, bytes);
    }
    page.droppedFiles.push(path);
    ++page.dropsHandled;
    page.push({ kind: eventKinds.dropped });
  }
}

// --- the kept picture: a run of this page keeps it under the one process number every run has,
// so what an earlier run left is given a name of its own before the program starts ---
function setAsideKept() {
  if (!FS.analyzePath(keptFolder).exists) FS.mkdir(keptFolder);
  const stamp = Date.now();
  for (const name of FS.readdir(keptFolder))
    if (/^zel-\d+\.(pic|txt)$/.test(name)) FS.rename(keptFolder + '/' + name, keptFolder + '/left-' + stamp + '-' + name);
}

function keptField(text, field) {
  const line = text.split('\n').find((l) => l.startsWith(field + ' '));
  return line ? line.slice(field.length + 1) : '';
}

// The newest picture a run left unsaved, offered in the strip to be recovered or discarded.
function showKept() {
  const offer = document.getElementById('kept');
  offer.textContent = '';
  if (!FS.analyzePath(keptFolder).exists) return;
  const kept = FS.readdir(keptFolder).filter((name) => name.endsWith('.pic') && !name.startsWith('.'))
    .map((name) => ({ name, time: FS.stat(keptFolder + '/' + name).mtime.getTime() })).sort((a, b) => b.time - a.time);
  if (!kept.length) return;
  const about = keptFolder + '/' + kept[0].name.replace(/\.pic$/, '.txt');
  const text = FS.analyzePath(about).exists ? FS.readFile(about, { encoding: 'utf8' }) : '';
  const name = keptField(text, 'name');
  const words = document.createElement('span');
  words.textContent = 'A picture left unsaved' + (keptField(text, 'kept') ? ' (kept ' + keptField(text, 'kept') + ')' : '') +
    (name ? ', last loaded or saved as ' + name : '') + ': ';
  const recover = document.createElement('a');
  recover.id = 'recover';
  recover.textContent = 'Recover';
  recover.href = '?recover';
  const discard = document.createElement('button');
  discard.textContent = '✕';
  discard.title = 'Discard the kept picture';
  discard.addEventListener('click', () => {
    if (!confirm('Discard the kept picture?')) return;
    FS.unlink(keptFolder + '/' + kept[0].name);
    if (FS.analyzePath(about).exists) FS.unlink(about);
    persist('Discarded the kept picture.');
  });
  offer.append(words, recover, ' ', discard);
}

// --- starting the program: the folder is read from storage first; ?pic=NAME loads a picture ---
const query = new URLSearchParams(location.search);
const picture = query.get('pic');
var Module = {
  zelPage: page,
  arguments: ['--recovery-dir', keptFolder, ...(query.has('recover') ? ['--recover'] : picture ? ['--', picture] : [])],
  preRun: [() => {
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    FS.chdir(folder);
    // Every store to IndexedDB (Save's flush among them) refreshes the strip.
    const sync = IDBFS.syncfs;
    IDBFS.syncfs = (mount, populate, callback) => sync(mount, populate, (error) => {
      if (error && !populate) page.storageRefused = true;
      callback(error);
      showFiles();
    });
    addRunDependency('zel-folder');
    FS.syncfs(true, (error) => {
      if (error) {
        page.storageRefused = true;
        stripMessage.textContent = 'This browser keeps no files for ZEL: saving fails.';
      }
      setAsideKept();
      window.zelShare.folderReady();
      removeRunDependency('zel-folder');
    });
    // The keeper names its file last, by a rename after its flush: the name is stored at once.
    const rename = FS.rename;
    FS.rename = (from, to) => {
      rename(from, to);
      if (to.startsWith(keptFolder + '/')) setTimeout(() => FS.syncfs(false, () => {}), 0);
    };
  }],
  onRuntimeInitialized() {
    canvas.focus();
  },
  print(text) { console.log(text); },
  printErr(text) { console.warn(text); },
};
window.zelPage = page;
