// The site's files are kept in IndexedDB: fsync waits (through asyncify) until the folder is
// stored, and a store the browser refuses (no room, or no storage at all) fails the fsync as a
// full disk does (ENOSPC), so Save reports it (error 61) instead of going on as if the picture
// were kept.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS', '$Asyncify'],
  fd_sync: function(fd) {
    var stream;
    try {
      stream = SYSCALLS.getStreamFromFD(fd);
    } catch (e) {
      return e.errno || {{{ cDefine('EBADF') }}};
    }
    return Asyncify.handleSleep(function(wakeUp) {
      var mount = stream.node.mount;
      if (!mount.type.syncfs) {
        wakeUp(0);
        return;
      }
      mount.type.syncfs(mount, false, function(error) {
        wakeUp(error ? {{{ cDefine('ENOSPC') }}} : 0);
      });
    });
  },
});
