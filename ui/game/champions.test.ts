import { describe, expect, it } from 'vitest';
import { indexChampions, matchStatus, rankChampions, toGameStatus, type ChampionEntry, type GameStatus } from './champions';

const entry = (id: string, name: string, nameEn: string, key = id): ChampionEntry => ({ id, key, name, nameEn });

const CATALOGUE: ChampionEntry[] = [
  entry('Garen', '가렌', 'Garen'),
  entry('Nunu', '누누와 윌럼프', 'Nunu & Willump'),
  entry('DrMundo', '문도 박사', 'Dr. Mundo'),
  entry('MonkeyKing', '오공', 'Wukong'),
  entry('Yone', '요네', 'Yone'),
  entry('Yorick', '요릭', 'Yorick'),
  entry('Ezreal', '이즈리얼', 'Ezreal'),
  entry('Irelia', '이렐리아', 'Irelia'),
  entry('Jinx', '징크스', 'Jinx'),
  entry('Kaisa', '카이사', "Kai'Sa"),
  entry('Zoe', '조이', 'Zoe'),
  entry('Teemo', '티모', 'Teemo'),
];

const detected = (championKey: string | null, championName: string): GameStatus => ({
  kind: 'detected',
  championKey,
  championName,
  gameMode: null,
});

describe('matching the status to the catalogue', () => {
  it.each([
    { what: 'the key in other letter case', status: detected('MONKEYKING', ''), id: 'MonkeyKing' },
    { what: 'the key, whatever the name says', status: detected('Jinx', '가렌'), id: 'Jinx' },
    { what: 'a null key, the name with an apostrophe', status: detected(null, "Kai'Sa"), id: 'Kaisa' },
    { what: 'an empty key, the name with a full stop and space', status: detected('', 'Dr. Mundo'), id: 'DrMundo' },
    { what: 'the Korean name with its spaces left out', status: detected(null, '누누와윌럼프'), id: 'Nunu' },
    { what: 'an unknown key falling back to the name', status: detected('Wukong2', '오공'), id: 'MonkeyKing' },
    { what: 'an unknown key and an unknown name', status: detected('Nobody', '아무개'), id: null },
    { what: 'a name of punctuation only', status: detected(null, '...'), id: null },
    { what: 'a name that only begins like one', status: detected(null, '요'), id: null },
    { what: 'idle', status: { kind: 'idle' } as GameStatus, id: null },
    { what: 'an error', status: { kind: 'error', message: 'x' } as GameStatus, id: null },
  ])('$what', ({ status, id }) => {
    expect(matchStatus(status, CATALOGUE)?.id ?? null).toBe(id);
  });

  it('matches nothing without a status or a catalogue', () => {
    expect(matchStatus(null, CATALOGUE)).toBeNull();
    expect(matchStatus(detected('Jinx', ''), null)).toBeNull();
  });
});

describe('statuses from the host', () => {
  it.each([
    { payload: { kind: 'idle' }, status: { kind: 'idle' } },
    {
      payload: { kind: 'detected', championKey: 'Ahri', championName: '아리', gameMode: 'KIWI' },
      status: { kind: 'detected', championKey: 'Ahri', championName: '아리', gameMode: 'KIWI' },
    },
    {
      payload: { kind: 'detected', championKey: null, gameMode: null },
      status: { kind: 'detected', championKey: null, championName: '', gameMode: null },
    },
    { payload: { kind: 'error', message: '안 돼요' }, status: { kind: 'error', message: '안 돼요' } },
    { payload: { kind: 'error' }, status: null },
    { payload: { kind: 'playing' }, status: null },
    { payload: 'idle', status: null },
    { payload: null, status: null },
  ])('$payload', ({ payload, status }) => {
    expect(toGameStatus(payload)).toEqual(status);
  });
});

describe('picker ranking', () => {
  const index = indexChampions(CATALOGUE);
  const names = (query: string) => rankChampions(query, index).map((champion) => champion.name);

  it.each([
    // Initials: only names whose initials begin with them.
    { query: 'ㅇㅈㄹ', names: ['이즈리얼'] },
    { query: 'ㅇ', names: ['오공', '요네', '요릭', '이즈리얼', '이렐리아'] },
    // One syllable: names that begin with it above names that contain it, catalogue order within.
    { query: '이', names: ['이즈리얼', '이렐리아', '카이사', '조이'] },
    // The English name counts for containing, in any case and without its punctuation.
    { query: 'kais', names: ['카이사'] },
    { query: 'WUKONG', names: ['오공'] },
    { query: '윌럼', names: ['누누와 윌럼프'] },
    { query: '없는이름', names: [] },
  ])('$query', ({ query, names: expected }) => {
    expect(names(query)).toEqual(expected);
  });

  it('lists the first eight of the catalogue for a query without a search key', () => {
    const first = CATALOGUE.slice(0, 8).map((champion) => champion.name);
    expect(names('')).toEqual(first);
    expect(names('  .!? ')).toEqual(first);
  });

  it('shows at most eight', () => {
    expect(rankChampions('ㅇ', indexChampions([...CATALOGUE, ...CATALOGUE]))).toHaveLength(8);
  });
});
