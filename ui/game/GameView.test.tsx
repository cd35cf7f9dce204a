import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { HostBridge } from '../foundation/host';
import type { AugmentEntry } from './augments';
import type { ChampionEntry } from './champions';
import type { GameCalls, Stamped } from './gameData';
import { GameView } from './GameView';
import type { ItemEntry } from './items';
import type { ChampionDetail } from './skills';

const CATALOGUE: ChampionEntry[] = [
  { id: 'Ahri', key: 'Ahri', name: '아리', nameEn: 'Ahri' },
  { id: 'Ezreal', key: 'Ezreal', name: '이즈리얼', nameEn: 'Ezreal' },
  { id: 'Jinx', key: 'Jinx', name: '징크스', nameEn: 'Jinx' },
];
const STAMP = { source: '샘플 데이터', fetchedAt: '2025-11-19T00:00:00.000Z', stale: false, samples: [] };
const CATALOGUE_ANSWER: Stamped<ChampionEntry[]> = { data: CATALOGUE, stamp: STAMP };
const augmentsOf = (name: string): Stamped<AugmentEntry[]> => ({
  data: [{ id: 1, name: `${name}의 증강`, desc: '효과', tier: 3, popular: 10, plain: '효과' }],
  stamp: STAMP,
});

type Kind = 'champions' | 'augments' | 'champion' | 'items' | 'dictionary';

/** Service calls the test answers by hand, in any order. */
function handCalls() {
  const pending: Array<{ kind: Kind; arg: unknown; resolve: (value: unknown) => void; reject: (error: unknown) => void }> = [];
  const wait =
    (kind: Kind) =>
    (arg?: unknown): Promise<never> =>
      new Promise((resolve, reject) => pending.push({ kind, arg, resolve: resolve as (value: unknown) => void, reject }));
  const calls: GameCalls = {
    champions: wait('champions'),
    augments: wait('augments'),
    champion: wait('champion'),
    items: wait('items'),
    dictionary: wait('dictionary'),
  };
  const take = (kind: Kind, arg?: unknown) => {
    const at = pending.findIndex((call) => call.kind === kind && (arg === undefined || call.arg === arg));
    if (at < 0) throw new Error(`no ${kind} call waiting for ${String(arg)}`);
    return pending.splice(at, 1)[0]!;
  };
  return {
    calls,
    asked: (kind: Kind) => pending.filter((call) => call.kind === kind).map((call) => call.arg),
    answer: (kind: Kind, value: unknown, arg?: unknown) => act(async () => take(kind, arg).resolve(value)),
    fail: (kind: Kind, error: unknown, arg?: unknown) => act(async () => take(kind, arg).reject(error)),
  };
}

/** A stand-in for the host's bridge: answers `lol_status` when told, and delivers events. */
function fakeHost() {
  const handlers = new Set<(payload: unknown) => void>();
  const invoked: Array<{ command: string; args: unknown }> = [];
  let answerStatus: (status: unknown) => void = () => {};
  const bridge: HostBridge = {
    label: 'main',
    invoke(command, args) {
      invoked.push({ command, args });
      if (command === 'lol_status') return new Promise((resolve) => (answerStatus = resolve));
      if (command === 'open_video') return Promise.reject('유튜브 주소만 열 수 있어요');
      return Promise.resolve(null);
    },
    listen(event, handler) {
      if (event !== 'lol-status') return () => {};
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  window.__neugeut = bridge;
  return {
    invoked,
    listeners: () => handlers.size,
    answerStatus: (status: unknown) => act(async () => answerStatus(status)),
    emit: (status: unknown) =>
      act(async () => {
        for (const handler of handlers) handler(status);
      }),
  };
}

const picker = () => screen.getByRole('textbox', { name: '챔피언 찾기' });
const live = () => document.querySelector('.game__live');

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  delete window.__neugeut;
});

describe('the game view', () => {
  it('picks a champion by initials with Enter, leaves the field with Escape, and puts the focus where the hand goes', async () => {
    const hand = handCalls();
    render(<GameView calls={hand.calls} />);
    expect(picker().getAttribute('placeholder')).toBe('챔피언 목록 받는 중…');
    fireEvent.change(picker(), { target: { value: 'ㅇㅈ' } });
    expect(screen.getByText('그런 챔피언이 없어요')).toBeTruthy();
    fireEvent.keyDown(picker(), { key: 'Enter' });
    expect(screen.queryByRole('button', { name: '챔피언 바꾸기' })).toBeNull();

    await hand.answer('champions', CATALOGUE_ANSWER);
    expect(picker().getAttribute('placeholder')).toBe('챔피언 이름 (초성도 돼요: ㅇㅈㄹ)');
    expect(screen.getAllByRole('button', { name: /Ezreal/ })).toHaveLength(1);
    // Enter while the input method still composes belongs to the composition.
    fireEvent.keyDown(picker(), { key: 'Enter', isComposing: true });
    expect(screen.queryByRole('button', { name: '챔피언 바꾸기' })).toBeNull();
    fireEvent.keyDown(picker(), { key: 'Enter' });

    const change = screen.getByRole('button', { name: '챔피언 바꾸기' });
    expect(document.querySelector('.game__picked strong')?.textContent).toBe('이즈리얼');
    expect(document.activeElement).toBe(change);
    expect(JSON.parse(localStorage.getItem('neugeut.game')!)).toEqual({ championId: 'Ezreal', tab: 'augments' });

    fireEvent.click(change);
    expect(document.activeElement).toBe(picker());
    expect((picker() as HTMLInputElement).value).toBe('');
    fireEvent.change(picker(), { target: { value: '징' } });
    fireEvent.keyDown(picker(), { key: 'Escape' });
    expect(document.querySelector('.game__picked strong')?.textContent).toBe('이즈리얼');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '챔피언 바꾸기' }));
  });

  it.each([
    {
      samples: ['augments', 'skills', 'items', 'build'],
      sub: '증바람 할 때 옆에 띄워 두세요',
      label: '샘플 데이터 증강·스킬·아이템·빌드는 OP.GG가 아니라 앱에 든 샘플 데이터예요',
    },
    { samples: ['augments', 'build'], sub: '증바람 할 때 옆에 띄워 두세요', label: '샘플 데이터 증강·빌드는 OP.GG가 아니라 앱에 든 샘플 데이터예요' },
    { samples: [], sub: '증바람 할 때 옆에 띄워 두세요. 증강·스킬·아이템 정보는 OP.GG 기준이에요', label: null },
  ])('promises OP.GG only when no data is the sample, and labels the sample at the top ($samples)', async ({ samples, sub, label }) => {
    const hand = handCalls();
    render(<GameView calls={hand.calls} />);
    const subLine = () => document.querySelector('.page__sub')?.textContent;
    // Until the catalogue says where its data comes from, the page promises nothing.
    expect(subLine()).toBe('증바람 할 때 옆에 띄워 두세요');
    await hand.answer('champions', { data: CATALOGUE, stamp: { ...STAMP, samples } });
    expect(subLine()).toBe(sub);
    expect(document.querySelector('.game__sample')?.textContent ?? null).toBe(label);
  });

  it('moves through the found champions with the arrow keys and takes the highlighted one with Enter', async () => {
    const hand = handCalls();
    render(<GameView calls={hand.calls} />);
    await hand.answer('champions', CATALOGUE_ANSWER);
    fireEvent.change(picker(), { target: { value: 'i' } });
    const rows = () => screen.getAllByRole('button').filter((button) => button.classList.contains('game__option'));
    const names = rows().map((row) => row.textContent);
    expect(names.length).toBeGreaterThanOrEqual(2);
    const highlighted = () => rows().findIndex((row) => row.getAttribute('aria-current') === 'true');
    expect(highlighted()).toBe(0);

    // The highlight stops at both ends of the list, and typing starts it from the top again.
    const steps: [string, number][] = [
      ['ArrowUp', 0],
      ['ArrowDown', 1],
      ...names.slice(2).map((_, at): [string, number] => ['ArrowDown', at + 2]),
      ['ArrowDown', names.length - 1],
    ];
    for (const [key, expected] of steps) {
      fireEvent.keyDown(picker(), { key });
      expect(highlighted()).toBe(expected);
    }
    fireEvent.change(picker(), { target: { value: 'in' } });
    expect(highlighted()).toBe(0);
    fireEvent.change(picker(), { target: { value: 'i' } });
    fireEvent.keyDown(picker(), { key: 'ArrowDown' });
    // An arrow pressed while the input method composes belongs to the composition.
    fireEvent.keyDown(picker(), { key: 'ArrowDown', isComposing: true });
    expect(highlighted()).toBe(1);
    fireEvent.keyDown(picker(), { key: 'Enter' });
    expect(screen.getByRole('button', { name: '챔피언 바꾸기' })).toBeTruthy();
    expect(names[1]).toContain(document.querySelector('.game__picked strong')?.textContent);
  });

  it('drops an answer that arrives after the champion changed', async () => {
    localStorage.setItem('neugeut.game', JSON.stringify({ championId: 'Ahri', tab: 'augments' }));
    const hand = handCalls();
    render(<GameView calls={hand.calls} />);
    await hand.answer('champions', CATALOGUE_ANSWER);
    expect(screen.getByText('아리 증강 받는 중…')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '챔피언 바꾸기' }));
    fireEvent.change(picker(), { target: { value: 'jinx' } });
    fireEvent.keyDown(picker(), { key: 'Enter' });
    expect(hand.asked('augments')).toEqual(['Ahri', 'Jinx']);

    await hand.answer('augments', augmentsOf('아리'), 'Ahri');
    expect(screen.queryByText('아리의 증강')).toBeNull();
    expect(screen.getByText('징크스 증강 받는 중…')).toBeTruthy();
    await hand.answer('augments', augmentsOf('징크스'), 'Jinx');
    expect(screen.getByText('징크스의 증강')).toBeTruthy();
    expect(screen.getByText(/^샘플 데이터 · 11월 19일/)).toBeTruthy();

    // Typing only ranks what the tab holds; the dictionary is read once, at the first search.
    const search = screen.getByRole('searchbox', { name: '증강 찾기' });
    for (const text of ['ㅈ', 'ㅈㅋ', '효과', '없는 말']) fireEvent.change(search, { target: { value: text } });
    expect(hand.asked('augments')).toEqual([]);
    expect(hand.asked('dictionary')).toEqual([undefined]);
    await hand.answer('dictionary', [{ id: 1, name: '징크스의 증강', desc: '효과', tier: null, popular: null, plain: '효과' }]);
    expect(screen.getByText('징크스 증강에는 없어요')).toBeTruthy();
    // The champion's own augment is never listed again among the dictionary's.
    expect(screen.queryByText('다른 챔피언 증강에서')).toBeNull();
    fireEvent.change(search, { target: { value: '효과' } });
    expect(screen.getAllByText('징크스의 증강')).toHaveLength(1);
    expect(hand.asked('dictionary')).toEqual([]);
  });

  it.each([
    { samples: ['skills', 'build'] as const, heading: '칼바람 빌드 (샘플 데이터)' },
    { samples: [] as const, heading: '칼바람 빌드 (OP.GG 많이 쓰는 것)' },
  ])('names OP.GG over the build only when the build is its own ($heading)', async ({ samples, heading }) => {
    localStorage.setItem('neugeut.game', JSON.stringify({ championId: 'Ahri', tab: 'skills' }));
    const hand = handCalls();
    render(<GameView calls={hand.calls} />);
    await hand.answer('champions', CATALOGUE_ANSWER);
    const build = { coreItems: ['루덴의 동반자'], boots: [], runes: { primary: ['감전'], secondary: [] } };
    const detail: ChampionDetail = { passive: { name: '정기 흡수', desc: '' }, spells: [], build };
    await hand.answer('champion', { data: detail, stamp: { ...STAMP, samples: [...samples] } });
    expect(screen.getByText(heading)).toBeTruthy();
  });

  it('drops an answer that arrives after its tab closed, and asks again when the tab opens again', async () => {
    localStorage.setItem('neugeut.game', JSON.stringify({ championId: 'Ahri', tab: 'skills' }));
    const hand = handCalls();
    render(<GameView calls={hand.calls} />);
    await hand.answer('champions', CATALOGUE_ANSWER);
    expect(screen.getByText('아리 스킬 받는 중…')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: '아이템' }));
    const detail: ChampionDetail = { passive: { name: '정기 흡수', desc: '' }, spells: [], build: null };
    await hand.answer('champion', { data: detail, stamp: STAMP });

    fireEvent.click(screen.getByRole('tab', { name: '스킬·빌드' }));
    expect(screen.getByText('아리 스킬 받는 중…')).toBeTruthy();
    await hand.fail('champion', new Error('챔피언을 찾지 못했어요: Ahri'));
    expect(screen.getByRole('alert').textContent).toBe('챔피언을 찾지 못했어요: Ahri');
    expect(screen.queryByText('정기 흡수')).toBeNull();
  });

  it('shows a failed catalogue under the tabs while the tabs without a champion still work', async () => {
    const hand = handCalls();
    render(<GameView calls={hand.calls} />);
    await hand.fail('champions', new Error('OP.GG 정보를 받지 못했어요'));
    const error = screen.getByRole('alert');
    expect(error.textContent).toBe('OP.GG 정보를 받지 못했어요');
    expect(error.previousElementSibling?.getAttribute('role')).toBe('tablist');
    expect(picker().getAttribute('placeholder')).toBe('챔피언 목록 받는 중…');

    fireEvent.click(screen.getByRole('tab', { name: '아이템' }));
    const items: ItemEntry[] = [{ id: 1, name: '무한의 대검', gold: 3450, desc: '<b>치명타</b>' }];
    await hand.answer('items', { data: items, stamp: STAMP });
    expect(screen.getByText('무한의 대검')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: '스킬·빌드' }));
    expect(screen.getByText('챔피언을 먼저 골라 주세요')).toBeTruthy();
  });

  it("follows the host's status and switches once per game", async () => {
    const host = fakeHost();
    const hand = handCalls();
    localStorage.setItem('neugeut.game', JSON.stringify({ championId: 'Ahri', tab: 'items' }));
    const { unmount } = render(<GameView calls={hand.calls} />);
    expect(host.invoked.map((call) => call.command)).toEqual(['lol_status']);
    expect(live()).toBeNull();

    // A game already running while the catalogue is still on its way: not found, until it arrives.
    await host.answerStatus({ kind: 'detected', championKey: 'Jinx', championName: '징크스', gameMode: null });
    expect(live()?.textContent).toBe('게임 챔피언 「징크스」을 목록에서 못 찾았어요. 직접 골라 주세요');
    await hand.answer('champions', CATALOGUE_ANSWER);
    expect(live()?.textContent).toBe('게임에서 징크스 감지');
    expect(document.querySelector('.game__picked strong')?.textContent).toBe('징크스');
    expect(screen.getByRole('tab', { name: '증강' }).getAttribute('aria-selected')).toBe('true');

    fireEvent.click(screen.getByRole('tab', { name: '영상' }));
    await host.emit({ kind: 'detected', championKey: 'Jinx', championName: '징크스', gameMode: 'KIWI' });
    expect(live()?.textContent).toBe('게임에서 징크스 감지 · 모드 KIWI');
    expect(screen.getByRole('tab', { name: '영상' }).getAttribute('aria-selected')).toBe('true');

    await host.emit({ kind: 'error', message: '인증서가 달라요' });
    expect(live()?.textContent).toBe('자동 감지가 안 돼요. 직접 골라 주세요 인증서가 달라요');
    expect(live()?.getAttribute('title')).toBe('인증서가 달라요');
    await host.emit({ kind: 'idle' });
    expect(live()?.textContent).toBe('게임이 시작되면(로딩이 끝나면) 내 챔피언으로 자동으로 바뀌어요');

    unmount();
    expect(host.listeners()).toBe(0);
  });

  it('the compact form shows no idle line and drops a status answer that comes after it closed', async () => {
    const host = fakeHost();
    const hand = handCalls();
    const { unmount } = render(<GameView compact calls={hand.calls} />);
    expect(document.querySelector('.game')?.className).toBe('page game is-compact');
    expect(screen.queryByRole('heading', { name: '게임' })).toBeNull();
    await host.emit({ kind: 'idle' });
    expect(live()).toBeNull();
    await host.emit({ kind: 'error', message: 'x' });
    expect(live()).not.toBeNull();
    unmount();
    await host.answerStatus({ kind: 'idle' });
  });

  it('opens a suggestion in the video window and shows the refusal the host answers', async () => {
    const host = fakeHost();
    const hand = handCalls();
    localStorage.setItem('neugeut.game', JSON.stringify({ championId: 'Ahri', tab: 'videos' }));
    render(<GameView calls={hand.calls} />);
    await hand.answer('champions', CATALOGUE_ANSWER);
    expect(screen.getByText('아리 영상을 유튜브에서 찾아요')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^강의/ })));
    expect(host.invoked.at(-1)).toEqual({
      command: 'open_video',
      args: { url: `https://www.youtube.com/results?search_query=${encodeURIComponent('아리 칼바람 강의')}` },
    });
    expect(screen.getByRole('alert').textContent).toBe('유튜브 주소만 열 수 있어요');

    // With the browser chosen, the opener takes it and the window is never asked.
    fireEvent.click(screen.getByRole('checkbox', { name: '영상 창 대신 브라우저로 열기' }));
    expect(localStorage.getItem('neugeut.videoTarget')).toBe('browser');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^매드무비/ })));
    expect(host.invoked.at(-1)?.command).toBe('opener.open');
    expect(screen.queryByRole('alert')).toBeNull();

    const own = screen.getByRole('searchbox', { name: '직접 찾기' });
    const find = screen.getByRole('button', { name: '찾기' }) as HTMLButtonElement;
    const calls = host.invoked.length;
    fireEvent.change(own, { target: { value: ' "#&? ' } });
    expect(find.disabled).toBe(true);
    fireEvent.keyDown(own, { key: 'Enter' });
    expect(host.invoked).toHaveLength(calls);
    fireEvent.change(own, { target: { value: '이즈리얼 (칼바람) 장인' } });
    fireEvent.keyDown(own, { key: 'Enter' });
    expect(host.invoked.at(-1)).toEqual({
      command: 'opener.open',
      args: { url: `https://www.youtube.com/results?search_query=${encodeURIComponent('이즈리얼 칼바람 장인')}` },
    });
    expect((own as HTMLInputElement).value).toBe('이즈리얼 (칼바람) 장인');
  });
});
