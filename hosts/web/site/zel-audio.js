// The speaker on the audio thread: plays the tone entries the page posts one after the other,
// each lasting its ticks of 2048 / 1,193,180 s counted exactly in samples, as a square wave of
// 1,193,180 / divisor Hz with 1 ms ramps where sound starts and stops; silence when none waits.
const timerClockHz = 1193180;
const timerCountsPerTick = 2048;
const amplitude = 6000 / 32768;

class ZelSpeaker extends AudioWorkletProcessor {
  // processorOptions.entries: entries queued from the start ([frequencyHz, durationTicks] each).
  constructor(options) {
    super();
    this.entries = (options && options.processorOptions && options.processorOptions.entries) || [];
    this.beepWaiting = false;
    this.samplesLeft = 0;  // of the sounding entry, with its fraction carried over
    this.frequency = 0;
    this.phase = 0;
    this.level = 0;
    this.rampStep = amplitude / (0.001 * sampleRate);
    this.port.onmessage = (message) => {
      if (message.data === 'beep') this.beepWaiting = true;
      else this.entries.push(message.data);
    };
  }

  startNext() {
    let frequency, ticks;
    if (this.entries.length) [frequency, ticks] = this.entries.shift();
    else if (this.beepWaiting) {
      this.beepWaiting = false;
      frequency = 800;
      ticks = 0.25 * timerClockHz / timerCountsPerTick;
    } else return false;
    this.samplesLeft += ticks * timerCountsPerTick * sampleRate / timerClockHz;
    this.frequency = frequency > 0 ? timerClockHz / Math.max(1, Math.floor(timerClockHz / frequency)) : 0;
    return true;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    for (let i = 0; i < out.length; ++i) {
      if (this.samplesLeft < 1 && !this.startNext()) this.frequency = 0;
      const target = this.frequency > 0 ? amplitude : 0;
      if (this.level < target) this.level = Math.min(target, this.level + this.rampStep);
      else if (this.level > target) this.level = Math.max(target, this.level - this.rampStep);
      if (this.level > 0) {
        this.phase += this.frequency / sampleRate;
        this.phase -= Math.floor(this.phase);
      }
      out[i] = this.phase < 0.5 ? this.level : -this.level;
      if (this.samplesLeft >= 1) this.samplesLeft -= 1;
    }
    return true;
  }
}

registerProcessor('zel-speaker', ZelSpeaker);
