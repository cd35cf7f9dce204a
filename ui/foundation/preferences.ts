// The few interface preferences the desktop keeps, in the web view's local storage, which the main and
// mini windows share. Storage may be missing, full or refused: every failure falls back to the caller's
// default and is never shown.

export const PREFERENCE_KEYS = {
  miniTab: 'neugeut.mini',
  game: 'neugeut.game',
  videoTarget: 'neugeut.videoTarget',
} as const;

export type PreferenceKey = (typeof PREFERENCE_KEYS)[keyof typeof PREFERENCE_KEYS];

export function readPreference(key: PreferenceKey): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writePreference(key: PreferenceKey, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The choice lasts until the screens reload; that is all storage could have promised anyway.
  }
}

// A stored JSON value, or null when it is missing or cannot be parsed.
export function readJsonPreference(key: PreferenceKey): unknown {
  const text = readPreference(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}
