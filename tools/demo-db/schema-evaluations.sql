-- The time a service-charter rating was given: the evaluation report's
-- period lines and date filters read it.
alter table DOC_CARTASERVICO_NOTA add DTA_INC_CAN DTA_INC;
