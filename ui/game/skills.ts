// A champion's skills and usual build, as the service's `champion` answer gives them.

export interface Spell {
  key: string;
  name: string;
  /** Seconds per rank; may be empty. */
  cooldown: number[];
  desc: string;
}

export interface ChampionBuild {
  coreItems: string[];
  boots: string[];
  runes: { primary: string[]; secondary: string[] };
}

export interface ChampionDetail {
  passive: { name: string; desc: string };
  spells: Spell[];
  build: ChampionBuild | null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : []);

function toSpell(value: unknown): Spell | null {
  if (!isObject(value)) return null;
  const cooldown = Array.isArray(value.cooldown) ? value.cooldown.filter((n): n is number => typeof n === 'number' && Number.isFinite(n)) : [];
  return { key: text(value.key), name: text(value.name), cooldown, desc: text(value.desc) };
}

function toBuild(value: unknown): ChampionBuild | null {
  if (!isObject(value)) return null;
  const runes = isObject(value.runes) ? value.runes : {};
  return {
    coreItems: texts(value.coreItems),
    boots: texts(value.boots),
    runes: { primary: texts(runes.primary), secondary: texts(runes.secondary) },
  };
}

/** The `champion` answer's `info` and `build`, or null when it has no `info` to show. */
export function toChampionDetail(answer: unknown): ChampionDetail | null {
  if (!isObject(answer) || !isObject(answer.info)) return null;
  const { passive, spells } = answer.info;
  return {
    passive: isObject(passive) ? { name: text(passive.name), desc: text(passive.desc) } : { name: '', desc: '' },
    spells: Array.isArray(spells) ? spells.map(toSpell).filter((spell): spell is Spell => spell !== null) : [],
    build: toBuild(answer.build),
  };
}

/** "재사용 10/9/8초", or one value when every rank has the same; nothing for an empty list. */
export function cooldownText(cooldown: readonly number[]): string | null {
  if (cooldown.length === 0) return null;
  const same = cooldown.every((seconds) => seconds === cooldown[0]);
  return `재사용 ${same ? String(cooldown[0]) : cooldown.join('/')}초`;
}

/** A build row's list, or "-" when it is empty. */
export function buildRowText(names: readonly string[], separator: string): string {
  return names.length === 0 ? '-' : names.join(separator);
}
