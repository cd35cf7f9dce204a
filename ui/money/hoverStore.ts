// The bar under the chart's crosshair, kept outside React state: the chart card is not drawn again
// on every move of the pointer, only the legend that reads this store is.

export interface HoverStore {
  get(): number | null;
  set(place: number | null): void;
  subscribe(listener: () => void): () => void;
}

export function createHoverStore(): HoverStore {
  let place: number | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => place,
    set(next) {
      if (next === place) return;
      place = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
