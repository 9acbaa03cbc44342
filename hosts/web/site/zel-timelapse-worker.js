// Makes the timelapse of a recorded session in a worker, with the program's own `zel timelapse`
// (zel-timelapse.js): the page sends the script, the folder's files (name and bytes, replayed
// where the page keeps them), the picture words of the run and the options; the worker answers
// with the GIF's bytes, the program's error lines, or that its code could not be loaded. Each worker
// makes one timelapse, since the program's state is made for a single run.
'use strict';

self.onmessage = (event) => {
  const { script, files, folder, pictureWords, options } = event.data;
  const lines = [];
  self.Module = {
    print: (text) => lines.push(text),
    printErr: (text) => lines.push(text),
    // The program's code could not be fetched or compiled (offline before the first timelapse).
    onAbort: () => self.postMessage({ unloaded: true }),
    onRuntimeInitialized() {
      for (const [path, bytes] of files) {
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        FS.writeFile(path, bytes);
      }
      FS.mkdirTree('/timelapse');
      FS.writeFile('/timelapse/session.txt', script);
      FS.mkdirTree(folder);
      FS.chdir(folder);
      try {
        Module.callMain(['timelapse', ...options, '/timelapse/session.txt', '/timelapse/out.gif', ...pictureWords]);
      } catch (error) {
        lines.push(String(error));
      }
      if (FS.analyzePath('/timelapse/out.gif').exists) {
        // The file has the mode of the program's umask, which in memory may leave it unreadable.
        FS.chmod('/timelapse/out.gif', 0o644);
        const gif = FS.readFile('/timelapse/out.gif');
        self.postMessage({ gif }, [gif.buffer]);
      } else {
        self.postMessage({ error: lines.filter((line) => line.startsWith('zel')).join(' ') || 'the timelapse failed' });
      }
    },
  };
  importScripts('zel-timelapse.js');
};
