// The ledger's categories, stored as their text.

export type LedgerKind = 'expense' | 'income';

// The order of this list also orders the budgets.
export const EXPENSE_CATEGORIES = [
  '식비',
  '카페·간식',
  '교통',
  '쇼핑',
  '생활',
  '주거·통신',
  '의료',
  '문화·여가',
  '경조사',
  '기타',
] as const;

export const INCOME_CATEGORIES = ['월급', '부수입', '용돈', '기타'] as const;

export function categoriesOf(kind: LedgerKind): readonly string[] {
  return kind === 'income' ? INCOME_CATEGORIES : EXPENSE_CATEGORIES;
}
