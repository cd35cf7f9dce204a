-- "비트" is how people write Bitcoin in a hurry ("비트 0.002개 샀어"): an alias in the bundled catalogue,
-- for the instrument search and the assistant alike.
UPDATE public.instruments SET aliases = ARRAY['빗코', '비트']::text[] WHERE id = 1;
