// The Node build's files are the machine's own (NODERAWFS); fsync flushes the real file, so a
// saved picture is on the disk before the program goes on, as natively.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS'],
  fd_sync: function(fd) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (stream.nfd !== undefined && !stream.tty) fs.fsyncSync(stream.nfd);
      return 0;
    } catch (e) {
      return {{{ cDefine('EIO') }}};
    }
  },
});
