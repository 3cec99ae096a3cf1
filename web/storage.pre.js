// The persistent folder (/persist: settings, entry record, pictures) lives in IndexedDB. It is read
// in before the app starts, and every change to it marks it to be written back at the end of the
// frame that made it (SNOWY.flushStorage), so a reload or a closed tab keeps it.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  FS.mkdir('/persist');
  FS.mount(IDBFS, {}, '/persist');
  var inPersist = function(path) { return typeof path === 'string' && path.indexOf('/persist/') === 0; };
  var mark = function(path) { if (inPersist(path)) SNOWY.storageDirty = true; };
  var wrap = function(name, pathOf) {
    var original = FS[name];
    FS[name] = function() {
      var result = original.apply(FS, arguments);
      mark(pathOf.apply(null, arguments));
      return result;
    };
  };
  var streamPath = function(stream) { return stream && stream.path; };
  var firstArgument = function(path) { return path; };
  wrap('write', streamPath);
  wrap('truncate', firstArgument);
  wrap('ftruncate', function(fd) { var s = FS.getStream(fd); return s && s.path; });
  wrap('rename', firstArgument);
  wrap('unlink', firstArgument);
  wrap('mkdir', firstArgument);
  wrap('rmdir', firstArgument);
  addRunDependency('snowy-persist');
  FS.syncfs(true, function(err) {
    if (err) console.error('snowy: the saved data cannot be read: ' + err);
    removeRunDependency('snowy-persist');
  });
});
