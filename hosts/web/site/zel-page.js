//# allFunctionsCalledOnLoad
// The page around the program: the canvas at the screen's device pixels, the mouse and keys as
// events the browser host takes, waits that end at the next event, the speaker on an
// AudioWorklet started by the first click or key, and the program's folder kept in IndexedDB
// (zel-store.js) with a strip of its files. The wasm side is hosts/web/web_host.cpp.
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
  // For the figures: when the program first waited for input with its screen on the canvas (the
  // title is shown), and for the last 1,000 pointer moves the time from the event's handler to
  // the canvas showing it and the browser's own delay from the input to the handler.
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
  // yields to the browser once. `idle`: the program waits for input; `shown`: the canvas shows
  // its screen, no frame is pending.
  wait(milliseconds, idle, shown) {
    if (idle) ++this.idleWaits;
    if (idle && shown && this.titleShownMs === null) {
      this.titleShownMs = performance.now();
      programStarted();
    }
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
  // What the program said last stays, as a console keeps it; Start again runs it anew.
  programEnded(failure) {
    if (this.ended) return;
    this.ended = true;
    programStarted();
    showEnd(failure);
  },
  // Paths of dropped files the program has not taken yet, and how many drops the page has handled.
  droppedFiles: [],
  dropsHandled: 0,
  readDisplayMemory: null,
};

// After one visit the site opens and works without the network (zel-offline.js). The worker is
// registered once the program has shown its title (or ended) and the page has loaded, so that its
// start and its fetches leave the program's start alone.
let programStarted;
const programStart = new Promise((resolve) => { programStarted = resolve; });
Promise.all([programStart, new Promise((resolve) => addEventListener('load', resolve, { once: true }))]).then(() => {
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('zel-offline.js').catch(() => {});
});

// The page's text shows (index.html leaves it unrendered before) after the frame that shows the
// title, or the program's end, so that its styling comes after that frame; a start that takes
// long (a slow network) shows it meanwhile, for the status line's word that ZEL is starting.
const showText = () => document.body.classList.add('shown');
programStart.then(() => {
  if (document.visibilityState === 'visible') requestAnimationFrame(() => setTimeout(showText));
  else showText();
});
setTimeout(showText, 1000);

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

// The program's keys come from the canvas (focused at the start) or the page itself; a page
// control that has focus keeps its keys.
window.addEventListener('keydown', (event) => {
  if (event.target !== canvas && event.target !== document.body && event.target !== document.documentElement) return;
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
  for (const [path, why] of zelStore.damaged) {
    if (path.startsWith(keptFolder + '/')) continue;
    const item = document.createElement('li');
    const words = document.createElement('span');
    words.className = 'damaged';
    words.textContent = path.slice(folder.length + 1) + ' (damaged: ' + why + ')';
    const remove = document.createElement('button');
    remove.textContent = '✕';
    remove.title = 'Delete the damaged record';
    remove.addEventListener('click', () => zelStore.removeDamaged(path, (failure) => told(failure, 'Deleted the damaged record.')));
    item.append(words, remove);
    fileList.append(item);
  }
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
      zelStore.flush(folder, true, (failure) => told(failure, 'Deleted ' + name + '.'));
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

function told(failure, message) {
  stripMessage.textContent = failure === 'full' ? 'There is no room to store the change in this browser.'
    : failure ? 'The browser refused to store the change.' : message;
}

// A file the page wrote into the folder goes to storage.
function persist(path, message) {
  zelStore.storeFile(FS, path, (failure) => told(failure, message));
}

// --- PNG: the browser's own encoder and decoders; the reduction is the program's ---
const isPicture = (bytes) => zelStore.isPicture(bytes);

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
    const picture = new Uint8Array(pictureHeader.length + 16384);
    picture.set(pictureHeader);
    picture.set(HEAPU8.subarray(memory, memory + 16384), pictureHeader.length);
    return picture;
  } finally {
    Module._free(pixels);
  }
};

// A file given to the page as the folder would keep it: its name and bytes, an image the browser
// decodes made the picture of the reduction chosen in the strip; null for a name that is no file's
// name. Throws when the browser cannot decode an image.
async function fileAsGiven(file) {
  if (file.name.includes('/') || file.name === '.' || file.name === '..') return null;
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!file.type.startsWith('image/')) return { name: file.name, bytes };
  return { name: pictureName(file.name), bytes: await page.pictureOf(bytes, document.getElementById('reduction').value) };
}

async function takeFiles(files) {
  const taken = [];
  const failed = [];
  for (const file of files) {
    let given;
    try {
      given = await fileAsGiven(file);
    } catch {
      failed.push(file.name + ': the browser cannot decode this image');
      continue;
    }
    if (!given) continue;
    const { name, bytes } = given;
    const path = folder + '/' + name;
    if (FS.analyzePath(path).exists && !confirm(name + ' is already here. Replace it?')) continue;
    FS.writeFile(path, bytes);
    taken.push(path);
  }
  if (failed.length) stripMessage.textContent = failed.join(' · ');
  const added = taken.length === 1 ? 'Added 1 file; Load takes it by name.'
    : 'Added ' + taken.length + ' files; Load takes them by name.';
  for (const path of taken) persist(path, failed.length ? failed.join(' · ') : added);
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
// picture of the reduction chosen in the strip; anything else is handed over unstored, for Load's error
// screen. An image the browser cannot decode gets one line in the strip.
async function loadDropped(files) {
  for (const file of files) {
    let given;
    try {
      given = await fileAsGiven(file);
    } catch {
      stripMessage.textContent = file.name + ': the browser cannot decode this image';
      ++page.dropsHandled;
      continue;
    }
    if (!given) continue;
    const { name, bytes } = given;
    let path = droppedFolder + '/' + name;
    const stored = folder + '/' + name;
    if (isPicture(bytes) && (!FS.analyzePath(stored).exists || confirm(name + ' is already here. Replace it?'))) {
      FS.writeFile(stored, bytes);
      persist(stored, 'Loaded ' + name + '.');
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

// --- what tabs that are gone left unsaved, each offered to be recovered or discarded, and how
// much the site keeps in this browser ---
function showKept() {
  const offer = document.getElementById('kept');
  offer.textContent = '';
  for (const left of zelStore.leftPictures()) {
    const line = document.createElement('span');
    line.className = 'left';
    if (left.damaged) {
      line.append('A damaged kept picture' + (left.name ? ' of ' + left.name : '') + ' ');
    } else {
      line.append('A picture left unsaved' + (left.keptAt ? ' (kept ' + left.keptAt + ')' : '') +
        (left.name ? ', last loaded or saved as ' + left.name : '') + ': ');
      const recover = document.createElement('a');
      recover.className = 'recover';
      recover.textContent = 'Recover';
      recover.href = '?recover=' + encodeURIComponent(left.stem);
      line.append(recover, ' ');
    }
    const discard = document.createElement('button');
    discard.textContent = '✕';
    discard.title = 'Discard the kept picture';
    discard.addEventListener('click', () => {
      if (!confirm('Discard the kept picture?')) return;
      zelStore.discardLeft(left.stem, (failure) => told(failure, 'Discarded the kept picture.'));
    });
    line.append(discard);
    offer.append(line);
  }
  zelStore.usage().then((usage) => {
    const line = document.getElementById('stored');
    if (!usage || !line) return;
    line.textContent = 'Stored here: ' + bytesText(usage.usage) + ' of ' + bytesText(usage.quota) +
      (usage.persisted ? ', kept by the browser when space runs short' : '');
  });
}

const bytesText = (bytes) => (bytes >= 1 << 30 ? (bytes / (1 << 30)).toFixed(1) + ' GB'
  : bytes >= 1 << 20 ? (bytes / (1 << 20)).toFixed(1) + ' MB' : Math.ceil(bytes / 1024) + ' KB');

// --- the end of a run: what happened, and a control that starts the program anew (a picture not
// saved is then offered, as the program kept it) ---
function showEnd(failure) {
  const line = page.lastConsoleLine;
  statusLine.textContent = failure ? 'ZEL — stopped by an error' : 'ZEL — ended';
  stripMessage.textContent = failure ? 'ZEL stopped on an error (' + failure + ').'
    : (line ? line + ' — ' : '') + 'ZEL has ended.';
  const again = document.createElement('button');
  again.id = 'start-again';
  again.textContent = 'Start again';
  again.addEventListener('click', () => location.assign(location.pathname));
  stripMessage.append(' ', again);
}

// --- starting the program: the folder is read from storage first (zel-store.js starts reading
// it, and index.html compiling the wasm, before this script runs); ?pic=NAME loads a picture,
// ?recover (=STEM) a picture a tab left unsaved ---
const query = new URLSearchParams(location.search);
const picture = query.get('pic');
var Module = {
  zelPage: page,
  zelStore,
  arguments: ['--recovery-dir', keptFolder, ...(query.has('recover') ? ['--recover'] : picture ? ['--', picture] : [])],
  preRun: [() => {
    FS.mkdir(folder);
    FS.chdir(folder);
    zelStore.onChange = showFiles;
    zelStore.onClosed = () => {
      stripMessage.textContent = 'Another tab changed how this browser stores ZEL\'s files: this tab can save no more.';
    };
    zelStore.onQueuedFailure = (paths, failure) => {
      const names = paths.map((p) => p.slice(folder.length + 1)).filter((name) => !name.startsWith('.'));
      if (names.length) told(failure, '');
      if (names.length) stripMessage.textContent += ' (' + names.join(', ') + ')';
    };
    addRunDependency('zel-folder');
    zelStore.open(FS).then(async () => {
      if (zelStore.refused) stripMessage.textContent = 'This browser keeps no files for ZEL: saving fails.';
      if (query.has('recover') && !(await zelStore.prepareRecovery(FS, query.get('recover')))) {
        // The arguments are the ones main is given: without --recover it starts as usual.
        Module.arguments.splice(Module.arguments.indexOf('--recover'), 1);
        stripMessage.textContent = 'There is no picture left unsaved to recover; ZEL starts as usual.';
      }
      showFiles();
      window.zelShare.folderReady();
      removeRunDependency('zel-folder');
    });
  }],
  instantiateWasm(imports, done) {
    window.zelWasmCompiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => done(instance, module)))
      .catch((error) => page.programEnded(String(error)));
    return {};
  },
  onRuntimeInitialized() {
    canvas.focus();
  },
  onAbort(what) {
    page.programEnded(String(what));
  },
  print(text) { console.log(text); },
  printErr(text) { console.warn(text); },
};
window.zelPage = page;
