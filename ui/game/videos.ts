// Video suggestions: ready-made YouTube searches for the chosen champion, the cleaning of a search
// text, the search address, the YouTube address test, and where videos open.

import { PREFERENCE_KEYS, readPreference, writePreference } from '../foundation/preferences';
import type { ChampionEntry } from './champions';

/**
 * YouTube's three web hosts. The host's video window accepts exactly these (its allow-list in
 * `host/lib/core/address_rules.hpp`); `videos.test.ts` reads that list and holds the two together.
 */
export const YOUTUBE_HOSTS = ['youtube.com', 'www.youtube.com', 'm.youtube.com'] as const;
/** The host search addresses are built on. */
export const YOUTUBE_WEB_HOST: (typeof YOUTUBE_HOSTS)[number] = 'www.youtube.com';

export const SEARCH_TEXT_LIMIT = 60;

// Characters that would change the meaning of a search or of the address around it.
const REPLACED = /["'`()[\]{}<>#&?=]/g;
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/**
 * The search text as it is shown and searched: the 15 characters above become spaces, runs of white
 * space one space, no space at either end, at most 60 UTF-16 units. A character outside the Basic
 * Multilingual Plane that the cut would split is left out whole, and half characters that came in
 * with the text become the replacement character: the encoder is never handed half of a pair.
 */
export function cleanSearchText(text: string): string {
  const cleaned = text.replace(LONE_SURROGATE, '\uFFFD').replace(REPLACED, ' ').replace(/\s+/g, ' ').trim();
  if (cleaned.length <= SEARCH_TEXT_LIMIT) return cleaned;
  const end = isHighSurrogate(cleaned.charCodeAt(SEARCH_TEXT_LIMIT - 1)) ? SEARCH_TEXT_LIMIT - 1 : SEARCH_TEXT_LIMIT;
  return cleaned.slice(0, end);
}

/** YouTube's search results page for a text, cleaned again so a space left by the cut goes too. */
export function searchAddress(text: string): string {
  return `https://${YOUTUBE_WEB_HOST}/results?search_query=${encodeURIComponent(cleanSearchText(text))}`;
}

/** An https address on one of YouTube's three hosts; anything else is never opened. */
export function isYouTubeAddress(url: string): boolean {
  return YOUTUBE_HOSTS.some((host) => url.startsWith(`https://${host}/`));
}

export type VideoKind = 'lecture' | 'montage' | 'mayhem';

export interface VideoSuggestion {
  kind: VideoKind;
  label: string;
  query: string;
  url: string;
}

/** The three searches, always in this order; without a champion they search the mode as a whole. */
export function videoSuggestions(champion: ChampionEntry | null): VideoSuggestion[] {
  const name = champion?.name.trim() ?? '';
  const queries: Array<[VideoKind, string, string]> =
    name === '' ?
      [
        ['lecture', '강의', '칼바람 강의'],
        ['montage', '매드무비', '롤 매드무비'],
        ['mayhem', '증바람 플레이', '증바람 꿀팁'],
      ]
    : [
        ['lecture', '강의', `${name} 칼바람 강의`],
        ['montage', '매드무비', `${name} 매드무비`],
        ['mayhem', '증바람 플레이', `증바람 ${name}`],
      ];
  return queries.map(([kind, label, text]) => {
    const query = cleanSearchText(text);
    return { kind, label, query, url: searchAddress(query) };
  });
}

export type VideoTarget = 'window' | 'browser';

/** Only the bare word `browser` opens videos in the browser; anything else, or no storage, the window. */
export function readVideoTarget(): VideoTarget {
  return readPreference(PREFERENCE_KEYS.videoTarget) === 'browser' ? 'browser' : 'window';
}

export function writeVideoTarget(target: VideoTarget): void {
  writePreference(PREFERENCE_KEYS.videoTarget, target);
}
