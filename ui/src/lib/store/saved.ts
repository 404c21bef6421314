// The store tells whoever listens that the collection changed and was handed
// to storage. The cloud sync subscribes at start-up; the store knows nothing of it.

type Listener = () => void;

const listeners = new Set<Listener>();

/** Calls `listener` after every save of a change; gives the function that stops it. */
export function onCollectionSaved(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function announceCollectionSaved(): void {
  for (const listener of listeners) {
    try {
      listener();
    } catch {
      // a listener's failure is not the store's
    }
  }
}
