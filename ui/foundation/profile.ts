// The user's `profiles` row as the desktop reads it, and the naming rules built on it.

export type Honorific = 'hyung' | 'oppa' | 'none';

export interface Profile {
  id: string;
  nickname: string | null;
  honorific: Honorific | null;
  interests: string[] | null;
  briefing_time: string | null;
  onboarded_at: string | null;
  autosave: boolean | null;
  // Filled by the phone app; read with the row and kept as they come.
  birth_year: number | null;
  spice_level: unknown;
  notifications: unknown;
  sex: unknown;
  timezone: string | null;
  diet_goal: unknown;
  diet_restrictions: unknown;
  workout_experience: unknown;
  workout_days_per_week: unknown;
  workout_place: unknown;
  onboarding_state: unknown;
}

// The columns every profile read asks for; an update reads the row back with the same list.
export const PROFILE_COLUMNS = [
  'id',
  'nickname',
  'honorific',
  'interests',
  'briefing_time',
  'onboarded_at',
  'autosave',
  'birth_year',
  'spice_level',
  'notifications',
  'sex',
  'timezone',
  'diet_goal',
  'diet_restrictions',
  'workout_experience',
  'workout_days_per_week',
  'workout_place',
  'onboarding_state',
].join(',');

// The columns a screen may change through the profile holder.
export type ProfileChanges = Partial<Omit<Profile, 'id'>>;

export function isProfile(value: unknown): value is Profile {
  if (typeof value !== 'object' || value === null) return false;
  const row = value as Record<string, unknown>;
  return typeof row.id === 'string';
}

const HONORIFIC_LABELS: ReadonlyMap<string, string> = new Map([
  ['hyung', '느긋이형'],
  ['oppa', '느긋이오빠'],
  ['none', '느긋이'],
]);

// The mascot's title. A missing profile, a missing honorific or an unknown one counts as `none`.
export function honorificLabel(profile: Pick<Profile, 'honorific'> | null | undefined): string {
  const honorific = profile?.honorific;
  return (honorific ? HONORIFIC_LABELS.get(honorific) : undefined) ?? '느긋이';
}

const FIRST_SYLLABLE = 0xac00;
const LAST_SYLLABLE = 0xd7a3;

// Whether a word ends in a Hangul syllable with a final consonant (받침), which picks the particle after
// it; null when its last letter is no Hangul syllable.
export function endsWithFinalConsonant(word: string): boolean | null {
  const last = Array.from(word).at(-1);
  const code = last === undefined ? undefined : last.codePointAt(0);
  if (code === undefined || code < FIRST_SYLLABLE || code > LAST_SYLLABLE) return null;
  return (code - FIRST_SYLLABLE) % 28 !== 0;
}

// The word as the topic of a sentence: 은 after a final consonant, 는 otherwise ("환율은", "차트는").
export function withTopic(word: string): string {
  return `${word}${endsWithFinalConsonant(word) ? '은' : '는'}`;
}

// The nickname as it is called out to: 야 after a syllable with no final consonant, 아 after one with
// a final consonant, and a comma after anything that is not a Hangul syllable.
export function vocativeOf(nickname: string): string {
  const final = endsWithFinalConsonant(nickname);
  if (final === null) return `${nickname},`;
  return final ? `${nickname}아` : `${nickname}야`;
}
