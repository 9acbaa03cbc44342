//# allFunctionsCalledOnLoad
// The program's folder in IndexedDB, shared by every tab of the site: one record for each file,
// written when the program flushes that file (or renames it into place) and deleted when it is
// removed, so no tab ever writes another's files over. A tab tells the others what it changed
// (BroadcastChannel) and they take the change into their folder. Each tab keeps its unsaved
// picture under a stem of its own (zel-tab-ID) and holds a Web Lock of that name while it runs,
// so the strip offers only what tabs that are gone left. A record that is no file is listed as
// damaged and never loaded. Failures of a store are 'full' (no room, or no storage at all) or
// 'failed' (the database was closed by another tab, or any other refusal).
'use strict';

const zelStore = (() => {
  const { storeName, tab } = window.zelStoreStart;
  const folder = '/zel';
  const keptFolder = folder + '/.kept';
  const tabPrefix = 'zel-tab-';
  const quitStem = 'last-quit';
  const recoveryMarker = '.zel-recovery';  // the keeper's mark on its folder, no scrap
  const pictureHeader = [0xfd, 0x00, 0xb8, 0x00, 0x00, 0x00, 0x40];
  const pictureBytes = pictureHeader.length + 16384;

  const store = {
    tab,
    keepStem: window.zelStoreStart.keepStem,
    refused: false,
    changedElsewhere: false,
    waitsEnded: false,
    // path -> why, for records that are no file
    damaged: new Map(),
    // name in the kept folder -> { text (a .txt's), picture (whether a .pic is a whole picture), time }
    kept: new Map(),
    // stems of tabs that run now (their locks are held)
    liveStems: new Set(),
    onChange: () => {},
    // A change queued without waiting (a rename, a removal) that storage refused: its paths.
    onQueuedFailure: () => {},
    // Another tab opened a newer database: this tab stores nothing more.
    onClosed: () => {},
  };
  let database = null;
  let inFlight = 0;
  let queuedFailure = null;
  let folderWaiters = [];
  let applying = false;
  let persistAsked = false;
  const channel = window.BroadcastChannel ? new BroadcastChannel('zel-files') : null;

  const inFolder = (path) => path.startsWith(folder + '/');
  const inKept = (path) => path.startsWith(keptFolder + '/');
  const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);
  const isPicture = (bytes) => bytes.length === pictureBytes && pictureHeader.every((byte, i) => bytes[i] === byte);
  const failureOf = (error) => (error && error.name === 'QuotaExceededError' ? 'full' : 'failed');

  // The bytes of a record that is a file, or why it is damaged; { folder: true } for a folder.
  function contentsOf(record) {
    if (!record || typeof record !== 'object' || typeof record.mode !== 'number') return { damaged: 'not a file' };
    if ((record.mode & 0o170000) === 0o040000) return { folder: true };
    if ((record.mode & 0o170000) !== 0o100000) return { damaged: 'not a file' };
    const contents = record.contents;
    const bytes = contents instanceof Uint8Array ? contents : contents instanceof ArrayBuffer ? new Uint8Array(contents) : null;
    if (!bytes) return { damaged: 'not a file' };
    if (record.size !== undefined && record.size !== bytes.length) return { damaged: 'wrong length' };
    return { bytes };
  }

  const recordOf = (bytes) => ({ timestamp: new Date(), mode: 0o100666, contents: bytes, size: bytes.length, tab });

  // The owner's stem of a kept file or a keep's scrap (.STEM.pic.PID.tmp); '' when none.
  function stemOfKept(name) {
    const match = /^\.?([A-Za-z0-9-]+)\./.exec(name);
    return match ? match[1] : '';
  }

  function noteKept(name, bytes, time = new Date()) {
    if (bytes === null) { store.kept.delete(name); return; }
    const text = name.endsWith('.txt') ? new TextDecoder().decode(bytes.subarray(0, 4096)) : '';
    store.kept.set(name, { text, picture: isPicture(bytes), time: time instanceof Date ? time.getTime() : 0 });
  }

  // --- tabs: each holds the lock of its stem while it runs (index.html asks for it) ---
  // A tab seen running is watched: its lock comes free when it is gone, and the strip then
  // offers what it left.
  function watchTab(stem) {
    if (stem === store.keepStem || store.liveStems.has(stem)) return;
    store.liveStems.add(stem);
    if (!navigator.locks) return;
    navigator.locks.request(stem, () => {
      store.liveStems.delete(stem);
      store.onChange();
    });
  }

  // The tabs holding the locks `held` names (by default those held now) are watched.
  async function findLiveTabs(held = navigator.locks ? navigator.locks.query().then((now) => now.held.map((lock) => lock.name)) : []) {
    for (const name of await held) if (name.startsWith(tabPrefix)) watchTab(name);
  }

  // --- the database (index.html opens it) ---
  function readAll() {
    return new Promise((resolve, reject) => {
      const records = [];
      const request = database.transaction(storeName, 'readonly').objectStore(storeName).openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) { resolve(records); return; }
        records.push([String(cursor.key), cursor.value]);
        cursor.continue();
      };
      request.onerror = () => reject(request.error);
    });
  }

  function readRecord(path) {
    return new Promise((resolve) => {
      const request = database.transaction(storeName, 'readonly').objectStore(storeName).get(path);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(undefined);
    });
  }

  // One transaction of puts ([path, bytes]) and deletes ([path, null]); `done(failure)` after.
  function write(changes, done = () => {}) {
    if (!database) { done(store.changedElsewhere ? 'failed' : 'full'); return; }
    let transaction;
    try {
      transaction = database.transaction(storeName, 'readwrite');
      const files = transaction.objectStore(storeName);
      for (const [path, bytes] of changes) {
        if (bytes) files.put(recordOf(bytes), path);
        else files.delete(path);
      }
    } catch (error) {
      done(failureOf(error));
      return;
    }
    ++inFlight;
    const finish = (failure) => {
      --inFlight;
      if (!failure) {
        for (const [path, bytes] of changes) if (inKept(path)) noteKept(baseName(path), bytes);
        for (const [path] of changes) store.damaged.delete(path);
        if (channel) channel.postMessage({ tab: store.keepStem, paths: changes.map(([path]) => path) });
      }
      done(failure);
      if (inFlight === 0) {
        const waiters = folderWaiters;
        folderWaiters = [];
        for (const waiter of waiters) waiter();
      }
      store.onChange();
    };
    transaction.oncomplete = () => finish(null);
    transaction.onabort = () => finish(failureOf(transaction.error));
  }

  // A queued change that fails is told at the next flush of a folder.
  // Without a database (refused, or closed by another tab) the strip says so already.
  function queue(changes) {
    write(changes, (failure) => {
      if (!failure) return;
      if (!queuedFailure) queuedFailure = failure;
      if (database) store.onQueuedFailure(changes.map(([path]) => path), failure);
    });
  }

  // The browser may keep the site's storage when space runs short, once a picture is saved.
  function askToPersist() {
    if (persistAsked || !navigator.storage || !navigator.storage.persist) return;
    persistAsked = true;
    navigator.storage.persist().catch(() => {});
  }

  // --- the folder in memory: the program's and the page's changes go to the database ---
  function attach(FS) {
    const rename = FS.rename, unlink = FS.unlink;
    FS.rename = (from, to) => {
      rename(from, to);
      if (applying) return;
      const changes = [];
      if (inFolder(to) && FS.isFile(FS.stat(to).mode)) changes.push([to, FS.readFile(to)]);
      if (inFolder(from) && from !== to) changes.push([from, null]);
      if (changes.length) queue(changes);
      if (inFolder(to) && !inKept(to) && !baseName(to).startsWith('.')) askToPersist();
    };
    FS.unlink = (path) => {
      unlink(path);
      if (!applying && inFolder(path)) queue([[path, null]]);
    };
  }

  function putInFolder(FS, path, bytes, time) {
    applying = true;
    try {
      const parent = path.slice(0, path.lastIndexOf('/'));
      if (!FS.analyzePath(parent).exists) FS.mkdirTree(parent);
      FS.writeFile(path, bytes);
      if (time instanceof Date) FS.utime(path, time.getTime(), time.getTime());
    } finally {
      applying = false;
    }
  }

  function removeFromFolder(FS, path) {
    if (!FS.analyzePath(path).exists) return;
    applying = true;
    try { FS.unlink(path); } finally { applying = false; }
  }

  // A change another tab made: its records are read again and taken into this tab's folder.
  async function takeChange(FS, message) {
    if (!database || !message || !Array.isArray(message.paths)) return;
    if (typeof message.tab === 'string' && message.tab.startsWith(tabPrefix)) watchTab(message.tab);
    for (const path of message.paths) {
      if (typeof path !== 'string' || !inFolder(path)) continue;
      const record = await readRecord(path);
      const file = record === undefined ? null : contentsOf(record);
      if (inKept(path)) {
        noteKept(baseName(path), file && file.bytes ? file.bytes : null, record && record.timestamp);
        continue;
      }
      if (baseName(path).startsWith('.')) continue;
      store.damaged.delete(path);
      if (!file) removeFromFolder(FS, path);
      else if (file.damaged) { store.damaged.set(path, file.damaged); removeFromFolder(FS, path); }
      else if (file.bytes) putInFolder(FS, path, file.bytes, record.timestamp);
    }
    store.onChange();
  }

  const scrapOwnerGone = (stem) => stem !== store.keepStem && !store.liveStems.has(stem);

  // Reads every record into the folder (the kept folder only into the index of left pictures),
  // and removes the scraps of tabs that are gone: save and keep files cut short, a keep's .txt
  // whose picture never came.
  function load(FS, records) {
    FS.mkdirTree(keptFolder);
    const scraps = [];
    for (const [path, record] of records) {
      if (!inFolder(path)) continue;
      const name = baseName(path);
      const file = contentsOf(record);
      if (file.folder) { if (!FS.analyzePath(path).exists) FS.mkdirTree(path); continue; }
      if (inKept(path)) {
        if (name === recoveryMarker) continue;
        if (name.startsWith('.')) { if (scrapOwnerGone(stemOfKept(name))) scraps.push(path); continue; }
        if (file.damaged) { store.damaged.set(path, file.damaged); continue; }
        noteKept(name, file.bytes, record.timestamp);
        continue;
      }
      if (name.startsWith('.')) {
        if (name.startsWith('.zel-save-') && scrapOwnerGone(tabOf(path, record))) scraps.push(path);
        continue;
      }
      if (file.damaged) store.damaged.set(path, file.damaged);
      else putInFolder(FS, path, file.bytes, record.timestamp);
    }
    for (const name of [...store.kept.keys()]) {
      const stem = stemOfKept(name);
      if (name.endsWith('.txt') && !store.kept.has(stem + '.pic') && scrapOwnerGone(stem)) {
        scraps.push(keptFolder + '/' + name);
        store.kept.delete(name);
      }
    }
    if (scraps.length) queue(scraps.map((path) => [path, null]));
  }

  // The stem of the tab a record's file belongs to, when a tab's: a kept file's or a keep's
  // scrap's, or the writer of a save's scrap; '' otherwise.
  function tabOf(path, record) {
    const name = baseName(path);
    const stem = inKept(path) ? stemOfKept(name)
      : name.startsWith('.zel-save-') && record && typeof record.tab === 'string' ? tabPrefix + record.tab : '';
    return stem.startsWith(tabPrefix) ? stem : '';
  }

  // The lock, the tabs that run and the records are taken side by side from the page's first
  // moment (index.html starts them), while the program's runtime loads. A record of a tab not
  // seen running is judged only by the tabs running once the records are read, so a tab that
  // started meanwhile and wrote it is seen running unless it has ended. `open` then fills the
  // folder and resolves when the program may start.
  const started = (async () => {
    const running = findLiveTabs(window.zelStoreStart.locksHeld);
    let records = [];
    try {
      database = await window.zelStoreStart.opened;
      database.onversionchange = () => {
        database.close();
        database = null;
        store.changedElsewhere = true;
        store.onClosed();
        store.onChange();
      };
      records = await readAll();
    } catch {
      database = null;
      store.refused = true;
      records = [];
    }
    await window.zelStoreStart.lockHeld;
    await running;
    if (records.some(([path, record]) => tabOf(path, record) && scrapOwnerGone(tabOf(path, record)))) await findLiveTabs();
    return records;
  })();

  store.open = async function (FS) {
    attach(FS);
    const records = await started;
    if (database) {
      try {
        load(FS, records);
      } catch {
        store.refused = true;
      }
    } else {
      FS.mkdirTree(keptFolder);  // this run keeps and records there, whether stored or not
    }
    if (channel) {
      channel.onmessage = (event) => takeChange(FS, event.data);
      channel.postMessage({ tab: store.keepStem, paths: [] });
    }
  };

  // A file the page wrote (a file given to it): its record, then `done(failure)`.
  store.storeFile = function (FS, path, done) {
    write([[path, FS.readFile(path)]], done);
  };

  // fsync: a file's record is written; a folder's flush waits for every queued change.
  store.flush = function (path, isFolder, done) {
    if (isFolder) {
      const report = () => {
        const failure = queuedFailure;
        queuedFailure = null;
        done(failure);
      };
      if (inFlight === 0) report();
      else folderWaiters.push(report);
      return;
    }
    if (!inFolder(path)) { done(null); return; }
    write([[path, FS.readFile(path)]], done);
  };

  store.endWaits = function () { store.waitsEnded = true; };

  // Removes a record the strip lists as damaged.
  store.removeDamaged = function (path, done) {
    write([[path, null]], (failure) => {
      if (!failure) store.damaged.delete(path);
      done(failure);
    });
  };

  // Removes what a tab that is gone left (its .pic and .txt).
  store.discardLeft = function (stem, done) {
    write([[keptFolder + '/' + stem + '.pic', null], [keptFolder + '/' + stem + '.txt', null]], done);
  };

  store.isPicture = isPicture;

  // The pictures tabs that are gone left, newest first: { stem, keptAt, name, damaged, time }.
  store.leftPictures = function () {
    const left = [];
    for (const [file, entry] of store.kept) {
      if (!file.endsWith('.pic')) continue;
      const stem = file.slice(0, -4);
      const ownerGone = stem === quitStem || (stem.startsWith(tabPrefix) && scrapOwnerGone(stem));
      if (!ownerGone) continue;
      const about = store.kept.get(stem + '.txt');
      const field = (key) => {
        const line = about ? about.text.split('\n').find((l) => l.startsWith(key + ' ')) : null;
        return line ? line.slice(key.length + 1) : '';
      };
      left.push({ stem, keptAt: field('kept'), name: field('name'), damaged: !entry.picture, time: entry.time });
    }
    return left.sort((a, b) => b.time - a.time);
  };

  // Before the program starts with --recover: the chosen left picture (by stem; the newest when
  // none is named) is put in the kept folder, the only one there. Its stem, or '' when there is
  // nothing to recover.
  store.prepareRecovery = async function (FS, stem) {
    const offered = store.leftPictures().filter((left) => !left.damaged);
    const chosen = stem ? offered.find((left) => left.stem === stem) : offered[0];
    if (!chosen || !database) return '';
    for (const ending of ['.pic', '.txt']) {
      const path = keptFolder + '/' + chosen.stem + ending;
      const record = await readRecord(path);
      const file = record === undefined ? null : contentsOf(record);
      if (file && file.bytes) putInFolder(FS, path, file.bytes, record.timestamp);
      else if (ending === '.pic') return '';
    }
    return chosen.stem;
  };

  // What the site keeps in this browser, for the strip; null when the browser does not say.
  store.usage = async function () {
    if (!navigator.storage || !navigator.storage.estimate) return null;
    try {
      const { usage, quota } = await navigator.storage.estimate();
      const persisted = navigator.storage.persisted ? await navigator.storage.persisted() : false;
      return { usage, quota, persisted };
    } catch {
      return null;
    }
  };

  return store;
})();
