// Every service call of the game screens: the `game-info` server function (the catalogue, a
// champion's augments and skills, the items) and the augment dictionary table. Failures are raised as
// an Error whose message is the text the screens show.

import { FunctionsHttpError } from '@supabase/supabase-js';
import { supabase } from '../foundation/service';
import { failWith } from '../foundation/serviceErrors';
import { toAugmentEntry, toDictionaryEntry, type AugmentEntry } from './augments';
import { toChampionEntry, type ChampionEntry } from './champions';
import { toSourceStamp, type SourceStamp } from './gameTexts';
import { toItemEntry, type ItemEntry } from './items';
import { toChampionDetail, type ChampionDetail } from './skills';

export const GAME_INFO_FAILURE = 'OP.GG 정보를 받지 못했어요';
/** Shown when a failure carries no text at all. */
export const NO_MESSAGE_FAILURE = '불러오지 못했어요';

export interface Stamped<T> {
  data: T;
  stamp: SourceStamp | null;
}

/** What the game screens ask of the service; the page passes the real calls, tests their stand-ins. */
export interface GameCalls {
  champions(): Promise<Stamped<ChampionEntry[]>>;
  augments(championId: string | number): Promise<Stamped<AugmentEntry[]>>;
  champion(championId: string | number): Promise<Stamped<ChampionDetail>>;
  items(): Promise<Stamped<ItemEntry[]>>;
  dictionary(): Promise<AugmentEntry[]>;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/** The failed answer's own `error` text, when its body is JSON that has one. */
async function failureOf(error: unknown): Promise<string> {
  if (error instanceof FunctionsHttpError) {
    const response: unknown = error.context;
    if (response instanceof Response) {
      try {
        const body: unknown = await response.json();
        if (isObject(body) && typeof body.error === 'string' && body.error !== '') return body.error;
      } catch {
        // Not JSON: the general text below says enough.
      }
    }
  }
  return GAME_INFO_FAILURE;
}

// The function name carries the query: `op` first, `client` always last. Champion ids come from the
// catalogue; they are encoded anyway so that no id can add a parameter or cut the query short.
async function gameInfo(op: string, championId?: string | number): Promise<Record<string, unknown>> {
  const champion = championId === undefined ? '' : `&champion=${encodeURIComponent(String(championId))}`;
  let answer: { data: unknown; error: unknown };
  try {
    answer = await supabase.functions.invoke(`game-info?op=${op}${champion}&client=desktop`, { method: 'GET' });
  } catch {
    throw new Error(GAME_INFO_FAILURE);
  }
  if (answer.error) throw new Error(await failureOf(answer.error));
  if (!isObject(answer.data)) throw new Error(GAME_INFO_FAILURE);
  return answer.data;
}

function listOf<T>(value: unknown, convert: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) throw new Error(GAME_INFO_FAILURE);
  return value.map(convert).filter((item): item is T => item !== null);
}

/** The catalogue, with the stamp that says what of the page's data is the bundled sample. */
export async function loadChampions(): Promise<Stamped<ChampionEntry[]>> {
  const answer = await gameInfo('champions');
  return { data: listOf(answer.champions, toChampionEntry), stamp: toSourceStamp(answer) };
}

export async function loadAugments(championId: string | number): Promise<Stamped<AugmentEntry[]>> {
  const answer = await gameInfo('augments', championId);
  return { data: listOf(answer.augments, toAugmentEntry), stamp: toSourceStamp(answer) };
}

export async function loadChampionDetail(championId: string | number): Promise<Stamped<ChampionDetail>> {
  const answer = await gameInfo('champion', championId);
  const detail = toChampionDetail(answer);
  if (detail === null) throw new Error(GAME_INFO_FAILURE);
  return { data: detail, stamp: toSourceStamp(answer) };
}

export async function loadItems(): Promise<Stamped<ItemEntry[]>> {
  const answer = await gameInfo('items');
  return { data: listOf(answer.items, toItemEntry), stamp: toSourceStamp(answer) };
}

/** The augment dictionary the service builds up from every champion's augments, by name. */
export async function loadAugmentDictionary(): Promise<AugmentEntry[]> {
  const { data, error } = await supabase.from('game_augments').select('id, name, description, plain').order('name', { ascending: true });
  if (error) failWith('증강 사전을 불러오지 못했어요', error);
  return Array.isArray(data) ? data.map(toDictionaryEntry).filter((entry): entry is AugmentEntry => entry !== null) : [];
}

export const SERVICE_CALLS: GameCalls = {
  champions: loadChampions,
  augments: loadAugments,
  champion: loadChampionDetail,
  items: loadItems,
  dictionary: loadAugmentDictionary,
};

/** The text of a failure as the game screens show it. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error && failure.message !== '') return failure.message;
  if (typeof failure === 'string' && failure !== '') return failure;
  return NO_MESSAGE_FAILURE;
}
