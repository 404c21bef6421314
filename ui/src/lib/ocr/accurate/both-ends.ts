/**
 * Work shared by two readers without a plan: this side reads items from the
 * start, the other from the end, and they stop where they meet. Each tells
 * the other which item it takes, so that the one they meet at is read once.
 * The other side may start late, go slowly or fail; whatever it has not read
 * by the time this side gets there is read here, and so is the item it is on
 * when it takes longer than this side would.
 */

// lets the other side's answers that came meanwhile in
const turn = () => new Promise((resolve) => setTimeout(resolve, 0));

/** What the other side reports. */
export interface OtherSide<T> {
  /** it has read `item` */
  found(item: number, value: T): void;
  /** it starts on `item`; every item after it is read or given up */
  started(item: number): void;
  /** it gave up: what it started and has not given is read here */
  failed(): void;
}

/** What this side tells the other. */
export interface OtherControl {
  /** this side takes `item`, and so every item before it */
  take(item: number): void;
  stop(): void;
}

const NO_OTHER: OtherControl = { take: () => {}, stop: () => {} };

/**
 * Reads items 0…count-1 once each into `record`. `startOther` starts the
 * other side, which reads from the end (count-1 first). `weight` tells how
 * much work an item is, to judge how long reading one here would take.
 */
export async function readFromBothEnds<T>(
  count: number,
  readHere: (item: number) => Promise<T>,
  startOther: (side: OtherSide<T>) => OtherControl,
  record: (item: number, value: T) => void,
  weight: (item: number) => number = () => 1,
): Promise<void> {
  const read = new Array<boolean>(count).fill(false);
  let finished = false;
  // the lowest item the other side has started on
  let otherAt = count;
  let otherFailed = false;
  let wake = () => {};
  const side: OtherSide<T> = {
    found(item, value) {
      if (finished || read[item]) return;
      read[item] = true;
      record(item, value);
      wake();
    },
    started(item) {
      otherAt = Math.min(otherAt, item);
    },
    failed() {
      otherFailed = true;
      wake();
    },
  };
  // this side's pace so far, in ms per unit of weight
  let hereMs = 0;
  let hereWeight = 0;
  const other = count > 1 ? startOther(side) : NO_OTHER;
  try {
    for (let item = 0; item < count; item++) {
      await turn();
      // the other side reads from the end: an item it has read means all after it are read too
      if (read[item]) break;
      if (item >= otherAt) {
        // it is reading this one now: wait for it, at most as long as reading it here would take
        const deadline = hereWeight > 0 ? Date.now() + (hereMs / hereWeight) * weight(item) : Infinity;
        while (!read[item] && !otherFailed && Date.now() < deadline) {
          let timer: ReturnType<typeof setTimeout> | undefined;
          await new Promise<void>((resolve) => {
            wake = resolve;
            if (deadline < Infinity) timer = setTimeout(resolve, deadline - Date.now());
          });
          clearTimeout(timer);
        }
        if (read[item]) break;
      }
      other.take(item);
      const started = Date.now();
      const value = await readHere(item);
      hereMs += Date.now() - started;
      hereWeight += weight(item);
      side.found(item, value);
    }
  } finally {
    finished = true;
    other.stop();
  }
}
