import { describe, expect, it } from 'vitest';
import type { ChampionEntry, GameStatus } from './champions';
import { ERROR_LINE, IDLE_LINE, sourceLine, statusLine, tierBadge } from './gameTexts';
import { buildRowText, cooldownText, toChampionDetail } from './skills';

const AHRI: ChampionEntry = { id: 'Ahri', key: 'Ahri', name: '아리', nameEn: 'Ahri' };
const detected = (gameMode: string | null): GameStatus => ({ kind: 'detected', championKey: 'Ahri', championName: 'Ahri', gameMode });

describe('the status line', () => {
  it.each([
    { what: 'no status', status: null, match: null, full: null, compact: null },
    { what: 'idle', status: { kind: 'idle' } as GameStatus, match: null, full: ['muted', IDLE_LINE, null], compact: null },
    {
      what: 'an error',
      status: { kind: 'error', message: '인증서 거부' } as GameStatus,
      match: null,
      full: ['warn', ERROR_LINE, '인증서 거부'],
      compact: ['warn', ERROR_LINE, '인증서 거부'],
    },
    { what: 'a detection with its mode', status: detected('KIWI'), match: AHRI, full: ['on', '게임에서 아리 감지', ' · 모드 KIWI'], compact: ['on', '게임에서 아리 감지', ' · 모드 KIWI'] },
    { what: 'a detection, mode empty', status: detected(''), match: AHRI, full: ['on', '게임에서 아리 감지', null], compact: ['on', '게임에서 아리 감지', null] },
    {
      what: 'a detection without a match',
      status: { kind: 'detected', championKey: null, championName: "Kai'Sa", gameMode: null } as GameStatus,
      match: null,
      full: ['warn', "게임 챔피언 「Kai'Sa」을 목록에서 못 찾았어요. 직접 골라 주세요", null],
      compact: ['warn', "게임 챔피언 「Kai'Sa」을 목록에서 못 찾았어요. 직접 골라 주세요", null],
    },
  ])('$what', ({ status, match, full, compact }) => {
    const shape = (compactForm: boolean) => {
      const line = statusLine(status, match, compactForm);
      return line === null ? null : [line.tone, line.text, line.small];
    };
    expect(shape(false)).toEqual(full);
    expect(shape(true)).toEqual(compact);
  });

  it('carries the error message as the tooltip', () => {
    expect(statusLine({ kind: 'error', message: '연결 거부' }, null, false)?.title).toBe('연결 거부');
  });
});

describe('the source stamp line', () => {
  it('shows the time in the device zone, and the stale remark', () => {
    // The tests run with the device zone unset (UTC) or Asia/Seoul; the line follows whichever it is.
    const at = new Date(2025, 2, 5, 9, 7);
    expect(sourceLine({ source: 'OP.GG', fetchedAt: at.toISOString(), stale: false })).toBe('OP.GG · 3월 5일 09:07 기준');
    expect(sourceLine({ source: 'OP.GG', fetchedAt: at.toISOString(), stale: true })).toBe('OP.GG · 3월 5일 09:07 기준 (OP.GG 연결이 안 돼서 예전 정보)');
  });

  it('leaves out a time it cannot read', () => {
    expect(sourceLine({ source: '샘플 데이터', fetchedAt: 'yesterday', stale: false })).toBe('샘플 데이터');
  });
});

describe('badges and cooldowns', () => {
  it.each([
    { tier: 1, text: '많이 고름', className: 'is-tier3' },
    { tier: 3, text: '많이 고름', className: 'is-tier3' },
    { tier: 4, text: '가끔', className: 'is-tier4' },
    { tier: 5, text: '드묾', className: '' },
    { tier: null, text: '드묾', className: '' },
  ])('tier $tier', ({ tier, text, className }) => {
    expect(tierBadge(tier)).toEqual({ text, className });
  });

  it.each([
    { cooldown: [8, 8, 8], text: '재사용 8초' },
    { cooldown: [10, 9, 8], text: '재사용 10/9/8초' },
    { cooldown: [5.5, 5.25, 5], text: '재사용 5.5/5.25/5초' },
    { cooldown: [], text: null },
  ])('cooldown $cooldown', ({ cooldown, text }) => {
    expect(cooldownText(cooldown)).toBe(text);
  });

  it('shows "-" for an empty build row', () => {
    expect(buildRowText([], ', ')).toBe('-');
    expect(buildRowText(['a', 'b'], ' → ')).toBe('a → b');
  });
});

describe('a champion answer', () => {
  it('keeps what it can show and drops malformed pieces', () => {
    const detail = toChampionDetail({
      info: {
        passive: { name: '정기 흡수', desc: '...' },
        spells: [{ key: 'Q', name: '구슬', cooldown: [7, 'x', 7], desc: 'd' }, 'nonsense'],
      },
      build: { coreItems: ['a', 3], runes: { primary: ['r'] } },
    });
    expect(detail).toEqual({
      passive: { name: '정기 흡수', desc: '...' },
      spells: [{ key: 'Q', name: '구슬', cooldown: [7, 7], desc: 'd' }],
      build: { coreItems: ['a'], boots: [], runes: { primary: ['r'], secondary: [] } },
    });
    expect(toChampionDetail({ build: {} })).toBeNull();
    expect(toChampionDetail({ info: {} })?.build).toBeNull();
  });
});
