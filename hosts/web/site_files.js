// The site's folder is kept in IndexedDB, a record for each file (zel-store.js): fsync of a file
// waits (through asyncify) until its record is stored, fsync of a folder until every change queued
// in it is. A store the browser refuses or has no room for fails the fsync as a full disk does
// (ENOSPC), any other failure as a device error (EIO), so Save reports it instead of going on as if
// the picture were kept. Once the program is ending a flush only queues its store.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS', '$Asyncify'],
  fd_sync: function(fd) {
    var stream;
    try {
      stream = SYSCALLS.getStreamFromFD(fd);
    } catch (e) {
      return e.errno || {{{ cDefine('EBADF') }}};
    }
    var errnoOf = function(failure) {
      if (!failure) return 0;
      return failure === 'full' ? {{{ cDefine('ENOSPC') }}} : {{{ cDefine('EIO') }}};
    };
    var path = FS.getPath(stream.node);
    var isFolder = FS.isDir(stream.node.mode);
    if (Module.zelStore.waitsEnded) {
      Module.zelStore.flush(path, isFolder, function() {});
      return 0;
    }
    return Asyncify.handleSleep(function(wakeUp) {
      Module.zelStore.flush(path, isFolder, function(failure) { wakeUp(errnoOf(failure)); });
    });
  },
});
