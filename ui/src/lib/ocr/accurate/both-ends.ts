/**
 * Work shared by two readers without a plan: this side reads items from the
 * start, the other from the end, and they stop where they meet. The other
 * side may start late, go slowly or fail; whatever it has not read by the
 * time this side gets there is read here.
 */

// lets the other side's answers that came meanwhile in
const turn = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * Reads items 0…count-1 once each into `record`. `startOther` starts the
 * other side, which reports items read from the end (count-1 first) to the
 * callback it is given, and returns what stops it.
 */
export async function readFromBothEnds<T>(
  count: number,
  readHere: (item: number) => Promise<T>,
  startOther: (found: (item: number, value: T) => void) => () => void,
  record: (item: number, value: T) => void,
): Promise<void> {
  const read = new Array<boolean>(count).fill(false);
  let finished = false;
  const found = (item: number, value: T) => {
    if (finished || read[item]) return;
    read[item] = true;
    record(item, value);
  };
  const stopOther = count > 1 ? startOther(found) : () => {};
  try {
    for (let item = 0; item < count; item++) {
      await turn();
      // the other side reads from the end: an item it has read means all after it are read too
      if (read[item]) break;
      found(item, await readHere(item));
    }
  } finally {
    finished = true;
    stopOther();
  }
}
