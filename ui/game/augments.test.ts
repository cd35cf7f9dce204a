import { describe, expect, it } from 'vitest';
import { augmentQuery, augmentScore, indexAugments, rankAugments, toAugmentEntry, type AugmentEntry } from './augments';

const augment = (id: number, name: string, desc: string, popular: number | null = null): AugmentEntry =>
  toAugmentEntry({ id, name, desc, tier: 3, popular })!;

describe('augment search score', () => {
  const [item] = indexAugments([augment(1, '회복의 바람', '<b>치명타</b> 확률이 오르고 체력을 <healing>회복</healing>합니다.')]);
  const score = (query: string) => augmentScore(item!, augmentQuery(query));

  it.each([
    { query: '', score: 0 },
    { query: '  ', score: 0 },
    { query: '회복의 바람', score: 100 },
    { query: '회복', score: 80 },
    { query: '바람', score: 60 },
    // Initials: two or more, beginning, inside, or in order with gaps.
    { query: 'ㅎㅂ', score: 70 },
    { query: 'ㅂㄹ', score: 55 },
    { query: 'ㅎㅂㄹ', score: 30 },
    { query: 'ㅎ', score: 0 },
    { query: 'ㄹㅎ', score: 0 },
    // Words of the effect text, as a share of the typed words of two characters or more.
    { query: '치명타', score: 20 },
    { query: '치명타 이동속도', score: 10 },
    { query: '치명타 체력 확률', score: 20 },
    { query: '치명타 체 x', score: 20 },
    { query: '이동속도', score: 0 },
  ])('$query scores $score', ({ query, score: expected }) => {
    expect(score(query)).toBe(expected);
  });
});

describe('ranking augments', () => {
  const list = indexAugments([
    augment(1, '치명타 강화', '치명타 피해', 2),
    augment(2, '가속', '<b>치명타</b> 확률', 9),
    augment(3, '나비', '치명타 확률', 9),
    augment(4, '다람쥐', '치명타', null),
    augment(5, '방패', '보호막', 50),
  ]);
  const names = (query: string, limit = 30) => rankAugments(query, list, limit).map((entry) => entry.name);

  it('orders by score, then the most picked, then by name in Korean order', () => {
    expect(names('치명타')).toEqual(['치명타 강화', '가속', '나비', '다람쥐']);
  });

  it('keeps the same best entries as sorting the whole list would', () => {
    const many = indexAugments(
      Array.from({ length: 300 }, (_, i) =>
        augment(i, `${'가나다라'[i % 4]}${'마바사'[(i * 7) % 3]} ${i % 11}`, i % 3 === 0 ? '치명타 확률' : '치명타', i % 5 === 0 ? null : i % 4),
      ),
    );
    const korean = new Intl.Collator('ko');
    for (const query of ['치명타', '가', 'ㄱㅁ', '나바', '치명타 확률']) {
      const worked = augmentQuery(query);
      const sorted = many
        .map((item) => ({ augment: item.augment, score: augmentScore(item, worked) }))
        .filter((entry) => entry.score > 0)
        .sort((a, b) => b.score - a.score || (b.augment.popular ?? 0) - (a.augment.popular ?? 0) || korean.compare(a.augment.name, b.augment.name))
        .map((entry) => entry.augment.name);
      for (const limit of [1, 10, 30]) expect(rankAugments(query, many, limit).map((entry) => entry.name), `${query} ${limit}`).toEqual(sorted.slice(0, limit));
    }
  });

  it('drops what scores nothing and keeps at most the limit', () => {
    expect(names('보호막')).toEqual(['방패']);
    expect(names('없는 말')).toEqual([]);
    expect(names('치명타', 2)).toEqual(['치명타 강화', '가속']);
  });
});
