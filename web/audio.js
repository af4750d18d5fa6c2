// The demo's sound on the page: the program's buffers scheduled back to back
// on the Web Audio clock, and which output frame the listener hears at the
// moment a pass's picture is shown (music/audio_sdl.cpp follows that).
mergeInto(LibraryManager.library, {
  $syksyAudio: {
    ctx: null,
    rate: 44100,   // the program's frames per second
    frames: 0,     // frames per buffer
    lead: 0.25,    // seconds of sound kept queued: room for slow frames
    next: 0,       // context time at which the next buffer starts; 0: none queued
    made: 0,       // output frames scheduled so far
    queue: [],     // [context start, first frame] of the recent buffers
    heard: -1,     // the last output frame found heard
    timer: 0,

    // Context time of the sound reaching the listener at performance time p.
    heardAt: function(ctx, p) {
      var ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
      if (ts && ts.performanceTime > 0) return ts.contextTime + (p - ts.performanceTime) / 1000;
      return ctx.currentTime - (ctx.outputLatency || ctx.baseLatency || 0) + (p - performance.now()) / 1000;
    },

    pump: function() {
      var a = syksyAudio, ctx = a.ctx;
      if (!ctx || !a.timer || ctx.state === 'closed') return;
      var now = ctx.currentTime;
      if (a.next && a.next < now && ctx.state === 'running') {
        console.warn('syksy audio starved by ' + ((now - a.next) * 1000).toFixed(1) + ' ms');
        a.next = 0;
      }
      // The first buffer, or the first after a gap: a moment to get scheduled.
      if (!a.next) a.next = now + 0.03;
      var log = Module['syksyAudioLog'];
      while (a.next - now < a.lead) {
        var ptr = _syksy_audio_pull();
        var buffer = ctx.createBuffer(1, a.frames, a.rate);
        var data = buffer.getChannelData(0);
        for (var i = 0; i < a.frames; ++i) data[i] = (HEAPU8[ptr + i] - 128) / 128;
        var source = ctx.createBufferSource();
        source.buffer = buffer;
        source.connect(ctx.destination);
        source.start(a.next);
        a.queue.push([a.next, a.made]);
        if (log) log.push([a.made, a.next]);
        a.made += a.frames;
        a.next += a.frames / a.rate;
      }
      while (a.queue.length > 64) a.queue.shift();
    },
  },

  web_audio_open__deps: ['$syksyAudio'],
  web_audio_open: function(rate, frames) {
    var Context = typeof AudioContext != 'undefined' ? AudioContext :
                  typeof webkitAudioContext != 'undefined' ? webkitAudioContext : null;
    if (!Context) return 0;
    var a = syksyAudio;
    try {
      a.ctx = new Context({latencyHint: 'interactive', sampleRate: rate});
    } catch (e) {
      try { a.ctx = new Context(); } catch (e2) { return 0; }  // it resamples
    }
    a.rate = rate;
    a.frames = frames;
    Module['audioContext'] = a.ctx;
    // Started outside a click (?autostart), the context waits for one.
    ['keydown', 'mousedown', 'touchstart'].forEach(function(type) {
      document.addEventListener(type, function() {
        if (a.ctx && a.ctx.state === 'suspended') a.ctx.resume();
      }, {once: true, capture: true});
    });
    return 1;
  },

  web_audio_play__deps: ['$syksyAudio'],
  web_audio_play: function() {
    var a = syksyAudio;
    if (!a.ctx || a.timer) return;
    // Timers keep the queue up while the program waits for a frame; each
    // frame tops it up as well (Module.syksyPump).
    a.timer = setInterval(a.pump, 10);
    Module['syksyPump'] = a.pump;
    a.pump();
  },

  web_audio_close__deps: ['$syksyAudio'],
  web_audio_close: function() {
    var a = syksyAudio;
    if (a.timer) clearInterval(a.timer);
    a.timer = 0;
    Module['syksyPump'] = null;
    if (a.ctx && a.ctx.state !== 'closed') a.ctx.close();
  },

  web_audio_order: function(order, frame) {
    var log = Module['syksyOrderLog'];
    if (log) log.push([order, frame]);
  },

  // The output frame heard when the pass being drawn is shown (the page's
  // Module.syksyShowAt, performance time), or now; -1 before the first.
  web_audio_heard__deps: ['$syksyAudio'],
  web_audio_heard: function() {
    var a = syksyAudio, ctx = a.ctx;
    if (!ctx || !a.queue.length || ctx.state === 'closed') return -1;
    var at = Module['syksyShowAt'] || performance.now();
    var t = a.heardAt(ctx, at);
    for (var i = a.queue.length - 1; i >= 0; --i) {
      var q = a.queue[i];
      if (q[0] <= t) {
        // The browser's estimate settles in the first moments and may step
        // back: what was heard stays heard, the music never runs backwards.
        a.heard = Math.max(a.heard, q[1] + Math.min((t - q[0]) * a.rate, a.frames - 1));
        break;
      }
    }
    return a.heard;
  },
});
