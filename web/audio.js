// The demo's sound on the page: the program's buffers scheduled back to back
// on the Web Audio clock, and which output frame the listener hears at the
// moment a pass's picture is shown (music/audio_sdl.cpp follows that).
// While the page is paused (hidden, frozen, or by the viewer) the context is
// suspended: the queued sound waits on its clock and the music position with
// it, so the picture and the sound go on in step.
mergeInto(LibraryManager.library, {
  $syksyAudio__postset: "Module['syksyPause'] = syksyAudio.setPaused;" +
                        "Module['syksyPaused'] = syksyAudio.isPaused;",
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
    reasons: {},   // why the page is paused: 'hidden', 'frozen', 'viewer'
    pausedAt: 0,   // performance time the pause began; 0: not paused
    pausedMs: 0,   // milliseconds of the pauses that have ended
    runningSince: 0,  // performance time the context last started running
    state: '',     // what the page was last told (Module.onSound)

    isPaused: function() {
      return syksyAudio.pausedAt > 0;
    },

    // The viewer's and the browser's reasons add up; the pause lasts while
    // any holds. The demo's clock leaves out the time paused.
    setPaused: function(reason, on) {
      var a = syksyAudio;
      if (on) a.reasons[reason] = true;
      else delete a.reasons[reason];
      var paused = Object.keys(a.reasons).length > 0;
      if (paused === a.isPaused()) return;
      if (paused) {
        a.pausedAt = performance.now();
      } else {
        a.pausedMs += performance.now() - a.pausedAt;
        a.pausedAt = 0;
      }
      a.follow();
    },

    // The context follows the pause; a refused promise (a context closed
    // meanwhile) is no error of the page's.
    follow: function() {
      var a = syksyAudio, ctx = a.ctx;
      if (!ctx || ctx.state === 'closed') return;
      if (a.isPaused()) {
        if (ctx.state === 'running') ctx.suspend().catch(function() {});
      } else if (ctx.state !== 'running') {
        ctx.resume().catch(function() {});
      }
      a.tell();
    },

    // The page's prompts: 'playing', 'paused', 'waiting' (the browser has not
    // let the sound start: a tap or a key will), 'ended'.
    tell: function() {
      var a = syksyAudio, ctx = a.ctx;
      var s = !ctx || ctx.state === 'closed' ? 'ended' : a.isPaused() ? 'paused' :
              ctx.state === 'running' ? 'playing' : 'waiting';
      if (s === a.state) return;
      a.state = s;
      if (Module['onSound']) Module['onSound'](s);
    },

    // Context time of the sound reaching the listener at performance time p.
    // An output timestamp from before the context last started running is
    // from before a pause: its clocks no longer match.
    heardAt: function(ctx, p) {
      var a = syksyAudio;
      var ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
      if (ts && ts.performanceTime > a.runningSince) return ts.contextTime + (p - ts.performanceTime) / 1000;
      return ctx.currentTime - (ctx.outputLatency || ctx.baseLatency || 0) + (p - performance.now()) / 1000;
    },

    pump: function() {
      var a = syksyAudio, ctx = a.ctx;
      if (!ctx || !a.timer || ctx.state !== 'running' || a.isPaused()) return;
      var now = ctx.currentTime;
      if (a.next && a.next < now) {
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
        var loud = 0;
        for (var i = 0; i < a.frames; ++i) {
          data[i] = (HEAPU8[ptr + i] - 128) / 128;
          loud |= HEAPU8[ptr + i] ^ 128;
        }
        var source = ctx.createBufferSource();
        source.buffer = buffer;
        source.connect(ctx.destination);
        source.start(a.next);
        a.queue.push([a.next, a.made]);
        if (log) log.push([a.made, a.next, loud ? 1 : 0]);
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
    var a = syksyAudio;
    try {
      a.ctx = new Context({latencyHint: 'interactive', sampleRate: rate});
    } catch (e) {
      try { a.ctx = new Context(); } catch (e2) { a.ctx = null; }  // it resamples
    }
    if (!a.ctx) {
      if (Module['onSound']) Module['onSound']('none');
      return 0;
    }
    a.rate = rate;
    a.frames = frames;
    Module['audioContext'] = a.ctx;
    var ctx = a.ctx;
    ctx.onstatechange = function() {
      if (ctx !== a.ctx) return;
      if (ctx.state === 'running') {
        a.runningSince = performance.now();
        a.pump();
      }
      a.follow();
    };
    if (a.ctx.state === 'running') a.runningSince = performance.now();
    // Started outside a click (?autostart), the context waits for one. A
    // press that starts the sound is the page's: the page keeps it from the
    // program (it would quit).
    Module['syksyStartSound'] = function() {
      if (a.ctx && a.ctx.state === 'suspended' && !a.isPaused()) a.ctx.resume().catch(function() {});
    };
    ['keydown', 'mousedown', 'touchend'].forEach(function(type) {
      document.addEventListener(type, Module['syksyStartSound'], {capture: true});
    });
    a.follow();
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
    if (a.ctx && a.ctx.state !== 'closed') a.ctx.close().catch(function() {});
    a.ctx = null;
    a.tell();
  },

  web_audio_order: function(order, frame) {
    var log = Module['syksyOrderLog'];
    if (log) log.push([order, frame]);
  },

  web_audio_song_end: function(frame) {
    Module['syksySongEnd'] = frame;
  },

  web_audio_paused_ms__deps: ['$syksyAudio'],
  web_audio_paused_ms: function() {
    var a = syksyAudio;
    return a.pausedMs + (a.pausedAt ? performance.now() - a.pausedAt : 0);
  },

  // The output frame heard when the pass being drawn is shown (the page's
  // Module.syksyShowAt, performance time), or now; -1 before the first.
  // While the sound stands still, so does what is heard.
  web_audio_heard__deps: ['$syksyAudio'],
  web_audio_heard: function() {
    var a = syksyAudio, ctx = a.ctx;
    if (!ctx || !a.queue.length || ctx.state !== 'running' || a.isPaused()) return a.heard;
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
